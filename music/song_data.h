// The non-zero part of the song image as the song builder made it from the
// score (data/song.score): build_song_image lays the image out from it.
#pragma once
#include <cstdint>

namespace vantor {

// Where the patterns end and the instruments begin.
inline constexpr uint32_t SONG_PATTERNS_END = 120242;
// 20 empty instrument headers of 29 bytes, 22 of 263 bytes with a 40-byte
// sample header each.
inline constexpr uint32_t SONG_INSTRUMENT_HEADERS_SIZE = 20 * 29 + 22 * (263 + 40);

// The module header and the packed patterns: the image's first bytes.
extern const uint8_t song_head[SONG_PATTERNS_END];
// The 42 instrument headers in order, each with its sample header (no data).
extern const uint8_t song_instrument_headers[SONG_INSTRUMENT_HEADERS_SIZE];
// The size the packed patterns would have without the padding that makes them
// fill their room.
extern const uint32_t song_natural_pattern_bytes;

// Lays out a whole image (SONG_IMAGE_SIZE bytes) from a head and a block of
// instrument headers of the sizes above, as build_song_image does with the
// embedded ones. False, with the image all zero, when the headers do not
// describe the song's layout; nothing is written outside the image either way.
bool lay_out_song_image(const uint8_t* head, const uint8_t* headers, uint8_t* image);

} // namespace vantor
