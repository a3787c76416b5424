// The score: a text of instruments, phrases, grids, patterns and the order list,
// read into 39 patterns of 128 rows by 14 channels.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/songbuilder/layout.h"

namespace songbuilder {

struct Cell {
    uint8_t note = 0; // 1..96, 97 key off
    uint8_t instrument = 0;
    uint8_t volume = 0; // the volume column byte (0x10..0x50 sets a volume)
    uint8_t effect = 0;
    uint8_t param = 0;
    bool empty() const { return !note && !instrument && !volume && !effect && !param; }
    bool operator==(const Cell&) const = default;
};

using Pattern = std::array<std::array<Cell, CHANNELS>, ROWS>;

struct Song {
    std::vector<Pattern> orders; // ORDERS patterns, in order
};

// Reads the score; on a fault, error holds "file:line: what" and the result is
// false.
bool read_score(const std::string& path, Song& song, std::string& error);

// The rules every song keeps: no effect that changes speed, tempo or the order
// flow; every order plays notes; no order repeats the one before it. Empty when
// the song keeps them, else one line per fault.
std::string check_song(const Song& song);

} // namespace songbuilder
