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

} // namespace

bool pad_song_patterns(const uint8_t* cells, uint32_t cells_size, uint8_t* head) {
    return pad_patterns(song_module_header, cells, cells_size, head);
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
