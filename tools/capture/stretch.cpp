#include "tools/capture/stretch.h"

#include <cstdio>

#include "core/timeline.h"
#include "music/song_data.h"
#include "scenes/show.h"

namespace vantor {

namespace {

// Rows of the whole song, every order counted.
constexpr int ALL_ROWS = SONG_ORDERS * SONG_ROWS;

// First and last position each timeline step draws, for the progress estimate.
constexpr uint16_t scene_rows[TIMELINE_STEP_COUNT][2] = {
    {0x0000, 0x057E}, {0x0600, 0x097E}, {0x097F, 0x0B7F}, {0x0C00, 0x0D7E}, {0x0E00, 0x117E},
    {0x1200, 0x137E}, {0x1400, 0x177E}, {0x1800, 0x197E}, {0x1A00, 0x1B7E}, {0x1C00, 0x1D7E},
    {0x1E00, 0x1F7E}, {0x2000, 0x217E}, {0x2200, 0x237E}, {0x2400, 0x267F},
};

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
    if (from.kind == MarkKind::scene) rows.from = row_of(scene_rows[from.value - 1][0]);
    if (to.kind == MarkKind::position) rows.to = row_of(to.value);
    if (to.kind == MarkKind::scene) rows.to = row_of(scene_rows[to.value - 1][1]) + 1;
    return rows;
}

double stretch_done(const StretchRows& rows, uint16_t position) {
    const double done = static_cast<double>(row_of(position) - rows.from) /
                        (rows.to - rows.from > 0 ? rows.to - rows.from : 1);
    return done < 0.0 ? 0.0 : done > 1.0 ? 1.0 : done;
}

} // namespace vantor
