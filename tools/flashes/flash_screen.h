// The general-flash screen of vantor-flashes, as pure functions of the
// pictures' luminance so that the tests can feed it made-up sequences.
// A flash is a pair of opposing changes in relative luminance of at least 0.1
// where the darker side is below 0.8; more than three in any one second is
// over the limit. Luminance is taken over windows a third of the picture wide
// and high, as a flash matters when it covers a large part of the view.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/frame.h"

namespace vantor {

inline constexpr double FLASH_CHANGE = 0.1; // the least change that counts
inline constexpr double FLASH_DARK = 0.8;   // the darker side of a change must be below it
inline constexpr int FLASH_LIMIT = 3;       // flashes allowed in any one second
// A flash is two changes; an odd change in a second is half a flash, and
// three and a half are already more than three.
inline constexpr int CHANGE_LIMIT = 2 * FLASH_LIMIT;

// The picture is cut into 6 x 6 cells and a window is 2 x 2 of them: a third
// of the picture each way, placed at every sixth, so that a flash on the
// border between two thirds is seen whole by the window over that border.
inline constexpr int FLASH_CELLS = 6;
inline constexpr int WINDOW_CELLS = 2;
inline constexpr int WINDOWS_ACROSS = FLASH_CELLS - WINDOW_CELLS + 1;
inline constexpr int FLASH_WINDOWS = WINDOWS_ACROSS * WINDOWS_ACROSS;
static_assert(FLASH_WINDOWS <= 32, "a stretch keeps its windows as bits of 32");

// An sRGB component (0..255) as linear light, 0..1.
inline double srgb_to_linear(int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline double relative_luminance(uint32_t rgb) {
    static const std::array<double, 256> linear = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) t[v] = srgb_to_linear(v);
        return t;
    }();
    return 0.2126 * linear[rgb >> 16 & 0xFF] + 0.7152 * linear[rgb >> 8 & 0xFF] +
           0.0722 * linear[rgb & 0xFF];
}

// Where cell edge k (0..FLASH_CELLS) lies along a side of length pixels.
inline constexpr int cell_edge(int k, int length) {
    return k * length / FLASH_CELLS;
}

// The mean relative luminance of each window of a 320x200 picture
// (0x00RRGGBB), windows in rows from the top left.
inline std::array<double, FLASH_WINDOWS> window_luminance(const uint32_t* picture) {
    double cell[FLASH_CELLS][FLASH_CELLS] = {};
    for (int cy = 0; cy < FLASH_CELLS; ++cy)
        for (int y = cell_edge(cy, SCREEN_H); y < cell_edge(cy + 1, SCREEN_H); ++y)
            for (int cx = 0; cx < FLASH_CELLS; ++cx)
                for (int x = cell_edge(cx, SCREEN_W); x < cell_edge(cx + 1, SCREEN_W); ++x)
                    cell[cy][cx] += relative_luminance(picture[y * SCREEN_W + x]);
    std::array<double, FLASH_WINDOWS> out{};
    for (int wy = 0; wy < WINDOWS_ACROSS; ++wy)
        for (int wx = 0; wx < WINDOWS_ACROSS; ++wx) {
            double sum = 0;
            for (int cy = wy; cy < wy + WINDOW_CELLS; ++cy)
                for (int cx = wx; cx < wx + WINDOW_CELLS; ++cx) sum += cell[cy][cx];
            const int w = cell_edge(wx + WINDOW_CELLS, SCREEN_W) - cell_edge(wx, SCREEN_W);
            const int h = cell_edge(wy + WINDOW_CELLS, SCREEN_H) - cell_edge(wy, SCREEN_H);
            out[wy * WINDOWS_ACROSS + wx] = sum / (w * h);
        }
    return out;
}

// The frames at which the changes of one window's luminance (a value per
// frame) that count towards flashes reach their end. A change runs from one
// turning point to the next; turns smaller than FLASH_CHANGE are ripples
// within a change, not turns, so noise neither splits a fade into many
// changes nor adds up to one.
inline std::vector<size_t> flash_changes(std::span<const double> luma) {
    std::vector<size_t> ends;
    if (luma.empty()) return ends;
    auto counts = [&](size_t from, size_t to) {
        return std::min(luma[from], luma[to]) < FLASH_DARK;
    };
    int direction = 0;        // +1 rising, -1 falling, 0 before the first change
    size_t turn = 0;          // where the change under way started
    size_t peak = 0;          // the furthest it has gone, its first frame there
    size_t low = 0, high = 0; // before the first change: its possible starts
    for (size_t i = 1; i < luma.size(); ++i) {
        const double y = luma[i];
        if (direction == 0) {
            if (y - luma[low] >= FLASH_CHANGE) {
                direction = 1;
                turn = low;
                peak = i;
            } else if (luma[high] - y >= FLASH_CHANGE) {
                direction = -1;
                turn = high;
                peak = i;
            } else {
                if (y < luma[low]) low = i;
                if (y > luma[high]) high = i;
            }
            continue;
        }
        if (direction * (y - luma[peak]) > 0) {
            peak = i;
        } else if (direction * (luma[peak] - y) >= FLASH_CHANGE) {
            if (counts(turn, peak)) ends.push_back(peak);
            turn = peak;
            peak = i;
            direction = -direction;
        }
    }
    if (direction != 0 && counts(turn, peak)) ends.push_back(peak);
    return ends;
}

// A stretch over the limit: from the first to the last change of the seconds
// that hold more than CHANGE_LIMIT changes in one window.
struct FlashStretch {
    size_t first = 0, last = 0; // frames
    int most = 0;               // the most changes one window has in one second of it
    size_t most_at = 0;         // the frame of the first change of that second
    uint32_t windows = 0;       // bit w: window w is over the limit in it
};

struct FlashFindings {
    std::vector<FlashStretch> stretches; // in time order, none overlapping
    int most = 0;                        // the most changes of one window in any one second
    size_t most_at = 0;                  // where that second starts (frame of its first change)
};

// changes: flash_changes of each window (at most 32); time: the presentation time of
// each frame, per_second of its units in a second. A second starts at a
// change and holds the changes less than a second after it.
inline FlashFindings find_flashes(std::span<const std::vector<size_t>> changes,
                                  std::span<const uint64_t> time, uint64_t per_second) {
    FlashFindings found;
    std::vector<FlashStretch> spans;
    for (size_t w = 0; w < changes.size(); ++w) {
        const std::vector<size_t>& ends = changes[w];
        size_t k = 0;
        for (size_t i = 0; i < ends.size(); ++i) {
            k = std::max(k, i);
            while (k < ends.size() && time[ends[k]] - time[ends[i]] < per_second) ++k;
            const int n = static_cast<int>(k - i);
            if (n > found.most || (n == found.most && n > 0 && ends[i] < found.most_at)) {
                found.most = n;
                found.most_at = ends[i];
            }
            if (n > CHANGE_LIMIT)
                spans.push_back({ends[i], ends[k - 1], n, ends[i], uint32_t{1} << w});
        }
    }
    std::sort(spans.begin(), spans.end(),
              [](const FlashStretch& a, const FlashStretch& b) { return a.first < b.first; });
    for (const FlashStretch& s : spans) {
        if (found.stretches.empty() || s.first > found.stretches.back().last) {
            found.stretches.push_back(s);
            continue;
        }
        FlashStretch& into = found.stretches.back();
        into.last = std::max(into.last, s.last);
        into.windows |= s.windows;
        if (s.most > into.most) {
            into.most = s.most;
            into.most_at = s.most_at;
        }
    }
    return found;
}

} // namespace vantor
