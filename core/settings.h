// The start-up choices. An untouched options dialog gives a 320x200 window,
// 44100 Hz and stereo.
#pragma once

namespace vantor {

extern int fullscreen;    // 1: the 640x480 full-screen layout, 0: a window
extern int window_width;  // 320, or 640 when doubled
extern int window_height; // 200, or 400 when doubled
extern int sample_rate;   // Hz
extern int device_flags;  // passed to the sound output: 0 stereo, DEVICE_MONO

// The sample rates offered, in the options list's order: list index k is
// sample_rates[k]. The page's list and both command lines take the same ones.
inline constexpr int sample_rates[4] = {11025, 22050, 44100, 48000};
inline constexpr int SAMPLE_RATE_COUNT = 4;
inline constexpr int DEFAULT_RATE_INDEX = 2; // 44100 Hz

// The sound output's mono flag in device_flags; without it, stereo.
inline constexpr int DEVICE_MONO = 2;

inline constexpr int sound_channels(int flags) {
    return flags == DEVICE_MONO ? 1 : 2;
}

// The list index of a rate, or -1 when it is not one of sample_rates.
inline constexpr int rate_index_of(int rate) {
    for (int k = 0; k < SAMPLE_RATE_COUNT; ++k)
        if (sample_rates[k] == rate) return k;
    return -1;
}

void reset_settings();

} // namespace vantor
