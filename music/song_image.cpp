// Lays out the song image from the embedded data: the header and the patterns,
// padded here to fill their room, then each instrument header followed by its
// sample slot, left zero for the synthesizer.
#include <cstddef>
#include <cstring>

#include "music/song.h"
#include "music/song_data.h"
#include "music/synth.h"

namespace vantor {

namespace {

uint32_t read32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t read16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}

constexpr uint32_t EMPTY_HEADER = 29, SAMPLED_HEADER = 263, SAMPLE_HEADER = 40;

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
    for (int bit = 0; static_cast<uint32_t>(__builtin_popcount(static_cast<unsigned>(mask))) < size - 1; ++bit)
        mask |= 1 << bit;
    *out++ = static_cast<uint8_t>(0x80 | mask);
    for (int f = 0; f < 5; ++f)
        if (mask & (1 << f)) *out++ = cell.values[f];
    return out;
}

} // namespace

bool pad_song_patterns(const uint8_t* cells, uint32_t cells_size, uint8_t* head) {
    std::memcpy(head, song_module_header, SONG_HEADER_SIZE);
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
        if (head + SONG_PATTERNS_END - out < static_cast<ptrdiff_t>(SONG_PATTERN_HEADER_SIZE + data_size))
            return false;
        const uint8_t pattern_header[SONG_PATTERN_HEADER_SIZE] = {
            SONG_PATTERN_HEADER_SIZE, 0, 0, 0, 0, static_cast<uint8_t>(SONG_ROWS), 0,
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

bool lay_out_song_image(const uint8_t* head, const uint8_t* headers, uint8_t* image) {
    std::memset(image, 0, SONG_IMAGE_SIZE);
    std::memcpy(image, head, SONG_PATTERNS_END);
    // The instrument headers decide where everything after them goes, so each
    // size is checked before anything is copied by it.
    uint32_t from = 0, to = SONG_PATTERNS_END;
    int slot = 0;
    for (int instrument = 0; instrument < 42; ++instrument) {
        if (SONG_INSTRUMENT_HEADERS_SIZE - from < EMPTY_HEADER) break;
        const uint8_t* header = headers + from;
        const uint32_t size = read32(header);
        const uint32_t samples = read16(header + 27);
        const bool sampled = size == SAMPLED_HEADER && samples == 1;
        if (!sampled && !(size == EMPTY_HEADER && samples == 0)) break;
        const uint32_t chunk = sampled ? SAMPLED_HEADER + SAMPLE_HEADER : EMPTY_HEADER;
        if (SONG_INSTRUMENT_HEADERS_SIZE - from < chunk || SONG_IMAGE_SIZE - to < chunk) break;
        std::memcpy(image + to, header, chunk);
        from += chunk;
        to += chunk;
        if (sampled) {
            // The synthesizer writes each slot where the slot table says; the
            // headers must put the sample there too.
            const uint32_t length = read32(header + SAMPLED_HEADER);
            if (slot >= SAMPLE_SLOTS || to != static_cast<uint32_t>(sample_data_offsets[slot]) ||
                length != static_cast<uint32_t>(sample_slot_lengths[slot]))
                break;
            ++slot;
            to += length; // the slot, zero until the synthesizer fills it
        }
    }
    if (from == SONG_INSTRUMENT_HEADERS_SIZE && to == SONG_IMAGE_SIZE && slot == SAMPLE_SLOTS)
        return true;
    // Not a whole image: leave nothing a player could take for a song.
    std::memset(image, 0, SONG_IMAGE_SIZE);
    return false;
}

bool build_song_image() {
    static uint8_t head[SONG_PATTERNS_END];
    if (pad_song_patterns(song_cells, song_natural_pattern_bytes, head))
        return lay_out_song_image(head, song_instrument_headers, song_image);
    std::memset(song_image, 0, SONG_IMAGE_SIZE);
    return false;
}

} // namespace vantor
