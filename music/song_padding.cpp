// The patterns' padding: the rule by which the tightly packed cells are spread
// to fill the room the image leaves them. The program lays out its song image
// by it at start-up, and the song builder checks by the same code, at build
// time, that the score's patterns can be laid out so.
#include <cstddef>
#include <cstring>

#include "music/song_data.h"

namespace vantor {

namespace {

constexpr uint32_t PACKED_PATTERN_BYTES =
    SONG_PATTERNS_END - SONG_HEADER_SIZE - SONG_ORDERS * SONG_PATTERN_HEADER_SIZE;
constexpr int PATTERN_CELLS = SONG_ROWS * SONG_CHANNELS;

// A cell is either a mark byte (bit 7 set, bits 0..4 naming the fields that
// follow: note, instrument, volume, effect, parameter) or all five fields.
struct Cell {
    uint8_t values[5];
};

// Reads one cell at cells[at] into cell and gives its size, 0 when it is not
// a whole cell within size bytes.
uint32_t read_cell(const uint8_t* cells, uint32_t at, uint32_t size, Cell& cell) {
    if (at >= size) return 0;
    const uint8_t mark = cells[at];
    if (!(mark & 0x80)) {
        if (size - at < 5) return 0;
        std::memcpy(cell.values, cells + at, 5);
        return 5;
    }
    if (mark & 0x60) return 0;
    uint32_t n = 1;
    for (int f = 0; f < 5; ++f) {
        cell.values[f] = 0;
        if (mark & (1 << f)) {
            if (at + n >= size) return 0;
            cell.values[f] = cells[at + n++];
        }
    }
    return n;
}

// Writes a cell in exactly size bytes (its tight size .. 5); fields beyond
// the non-zero ones are written as explicit zeros, from the note on.
uint8_t* write_cell(const Cell& cell, uint32_t size, uint8_t* out) {
    int mask = 0;
    for (int f = 0; f < 5; ++f)
        if (cell.values[f]) mask |= 1 << f;
    if (size == 5 && mask) {
        std::memcpy(out, cell.values, 5);
        return out + 5;
    }
    for (int bit = 0;
         static_cast<uint32_t>(__builtin_popcount(static_cast<unsigned>(mask))) < size - 1; ++bit)
        mask |= 1 << bit;
    *out++ = static_cast<uint8_t>(0x80 | mask);
    for (int f = 0; f < 5; ++f)
        if (mask & (1 << f)) *out++ = cell.values[f];
    return out;
}

} // namespace

bool pad_patterns(const uint8_t* header, const uint8_t* cells, uint32_t cells_size, uint8_t* head) {
    std::memcpy(head, header, SONG_HEADER_SIZE);
    if (cells_size > PACKED_PATTERN_BYTES) return false;
    uint32_t spare = PACKED_PATTERN_BYTES - cells_size;
    uint32_t from = 0;
    uint8_t* out = head + SONG_HEADER_SIZE;
    for (int o = 0; o < SONG_ORDERS; ++o) {
        uint32_t share = spare / static_cast<uint32_t>(SONG_ORDERS - o);
        spare -= share;
        uint8_t sizes[PATTERN_CELLS];
        uint32_t at = from, data_size = share;
        Cell cell;
        for (int c = 0; c < PATTERN_CELLS; ++c) {
            sizes[c] = static_cast<uint8_t>(read_cell(cells, at, cells_size, cell));
            if (!sizes[c]) return false;
            at += sizes[c];
        }
        data_size += at - from;
        // Every cell one byte more per round, in order, until the share is used.
        while (share > 0) {
            bool grown = false;
            for (uint8_t& s : sizes) {
                if (share == 0) break;
                if (s < 5) ++s, --share, grown = true;
            }
            if (!grown) return false;
        }
        if (head + SONG_PATTERNS_END - out <
            static_cast<ptrdiff_t>(SONG_PATTERN_HEADER_SIZE + data_size))
            return false;
        const uint8_t pattern_header[SONG_PATTERN_HEADER_SIZE] = {
            SONG_PATTERN_HEADER_SIZE,
            0,
            0,
            0,
            0,
            static_cast<uint8_t>(SONG_ROWS),
            0,
            static_cast<uint8_t>(data_size),
            static_cast<uint8_t>(data_size >> 8)};
        out = static_cast<uint8_t*>(std::memcpy(out, pattern_header, SONG_PATTERN_HEADER_SIZE)) +
              SONG_PATTERN_HEADER_SIZE;
        for (int c = 0; c < PATTERN_CELLS; ++c) {
            from += read_cell(cells, from, cells_size, cell);
            out = write_cell(cell, sizes[c], out);
        }
    }
    return from == cells_size && out == head + SONG_PATTERNS_END;
}

} // namespace vantor
