// The non-zero part of the song image as the song builder made it from the
// score (data/song.score): build_song_image lays the image out from it.
#pragma once
#include <cstdint>

namespace vantor {

// The module header, the patterns' geometry, and where the patterns end and
// the instruments begin.
inline constexpr uint32_t SONG_HEADER_SIZE = 336;
inline constexpr int SONG_ORDERS = 39, SONG_ROWS = 128, SONG_CHANNELS = 14;
// Ticks a row and beats a minute, the same throughout: the score has no
// effect that changes either, and order 0 is where the song starts again.
inline constexpr int SONG_SPEED = 3, SONG_TEMPO = 140, SONG_RESTART_ORDER = 0;
inline constexpr uint32_t SONG_PATTERN_HEADER_SIZE = 9;
inline constexpr uint32_t SONG_PATTERNS_END = 120242;
// 20 empty instrument headers of 29 bytes, 22 of 263 bytes with a 40-byte
// sample header each.
inline constexpr uint32_t SONG_INSTRUMENT_HEADERS_SIZE = 20 * 29 + 22 * (263 + 40);

// The module header: the image's first bytes.
extern const uint8_t song_module_header[SONG_HEADER_SIZE];
// Every pattern's cells in order, each packed as tightly as it goes: what the
// music needs, song_natural_pattern_bytes in all.
extern const uint32_t song_natural_pattern_bytes;
extern const uint8_t song_cells[];
// The 42 instrument headers in order, each with its sample header (no data).
extern const uint8_t song_instrument_headers[SONG_INSTRUMENT_HEADERS_SIZE];

// Lays out the image's first SONG_PATTERNS_END bytes: the module header, then
// the patterns with their cells padded so that the patterns fill their room
// exactly. The padding writes some empty fields explicitly, which mean the
// same as absent ones: the spare bytes are shared out evenly over the
// patterns, and within each pattern one byte per cell from the first on, round
// after round. False when the cells do not make SONG_ORDERS whole patterns
// that fit; nothing is written outside head either way.
bool pad_song_patterns(const uint8_t* cells, uint32_t cells_size, uint8_t* head);
// The same from any module header (SONG_HEADER_SIZE bytes): the song builder's
// check, at build time, that its cells can be laid out so.
bool pad_patterns(const uint8_t* header, const uint8_t* cells, uint32_t cells_size, uint8_t* head);

// Lays out a whole image (SONG_IMAGE_SIZE bytes) from a head and a block of
// instrument headers of the sizes above, as build_song_image does with the
// embedded ones. False, with the image all zero, when the headers do not
// describe the song's layout; nothing is written outside the image either way.
bool lay_out_song_image(const uint8_t* head, const uint8_t* headers, uint8_t* image);

} // namespace vantor
