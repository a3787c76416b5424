#include "tools/capture/stretch.h"

#include <cstdio>

#include "core/timeline.h"
#include "music/song_data.h"
#include "scenes/show.h"

namespace vantor {

namespace {

// Rows of the whole song, every order counted.
constexpr int ALL_ROWS = SONG_ORDERS * SONG_ROWS;

// The first position step number draws: its own start, or the row after the
// step before it where the scene's start is already behind when it is entered
// (the blob waits for row 0x0A of whichever order it meets).
constexpr int32_t first_drawn(int number) {
    const int32_t start = SHOW_STEPS[number - 1].start;
    if (number == 1) return start;
    const int32_t after_previous = SHOW_STEPS[number - 2].end + 1;
    return start > after_previous ? start : after_previous;
}

// The last position step number draws; the last step runs to the song's last row.
constexpr int32_t last_drawn(int number) {
    const int32_t end = SHOW_STEPS[number - 1].end;
    return end == UNTIL_SONG_WRAPS ? ((SONG_ORDERS - 1) << 8) | (SONG_ROWS - 1) : end;
}

static_assert(first_drawn(3) == 0x097F && last_drawn(TIMELINE_STEP_COUNT) == 0x267F);

int row_of(uint32_t position) {
    return static_cast<int>((position >> 8) * SONG_ROWS + (position & 0xFF));
}

} // namespace

bool mark_reached(const ShowMark& m, const OfflineFrame& f) {
    switch (m.kind) {
    case MarkKind::none:
        return true;
    case MarkKind::position:
        return f.position != NO_POSITION && f.position >= m.value;
    case MarkKind::scene:
        return timeline.current_step >= m.value;
    }
    return false;
}

bool mark_passed(const ShowMark& m, const OfflineFrame& f) {
    switch (m.kind) {
    case MarkKind::none:
        return false;
    case MarkKind::position:
        return f.position >= m.value;
    case MarkKind::scene:
        return timeline.current_step > m.value;
    }
    return false;
}

void describe_mark(const ShowMark& m, char* out, size_t size) {
    if (m.kind == MarkKind::scene)
        std::snprintf(out, size, "scene %d", m.value);
    else
        std::snprintf(out, size, "0x%04X", m.value);
}

StretchRows stretch_rows(const ShowMark& from, const ShowMark& to) {
    StretchRows rows{0, ALL_ROWS};
    if (from.kind == MarkKind::position) rows.from = row_of(from.value);
    if (from.kind == MarkKind::scene) rows.from = row_of(static_cast<uint32_t>(first_drawn(from.value)));
    if (to.kind == MarkKind::position) rows.to = row_of(to.value);
    if (to.kind == MarkKind::scene) rows.to = row_of(static_cast<uint32_t>(last_drawn(to.value))) + 1;
    return rows;
}

double stretch_done(const StretchRows& rows, uint16_t position) {
    const double done = static_cast<double>(row_of(position) - rows.from) /
                        (rows.to - rows.from > 0 ? rows.to - rows.from : 1);
    return done < 0.0 ? 0.0 : done > 1.0 ? 1.0 : done;
}

} // namespace vantor
