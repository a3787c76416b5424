// The embedded song and its playback.
#pragma once
#include <cstdint>

namespace vantor {

inline constexpr uint32_t SONG_IMAGE_SIZE = 813656;

// The XM file image; its sample slots are zero until synthesize_samples.
alignas(16) extern uint8_t song_image[SONG_IMAGE_SIZE];

// Lays out the song image from the embedded data (the empty sample slots are
// laid out here, not stored). Idempotent. False, with the image all zero, when
// the embedded data does not describe a whole image.
bool build_song_image();

// Renders the 22 instrument samples into the song image (advancing the progress
// bar 154 steps).
void synthesize_samples();

// The last step of start-up: opens the output, loads and starts the song.
void start_music(int frequency, int flags);

// A sound error at start-up: message box, sound and display released, exit 0.
[[noreturn]] void fatal_sound_error(const char* text);

} // namespace vantor
