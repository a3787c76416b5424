// The start-up choices. An untouched options dialog gives a 320x200 window,
// 44100 Hz and stereo.
#pragma once

namespace vantor {

extern int fullscreen;    // 1: the 640x480 full-screen layout, 0: a window
extern int window_width;  // 320, or 640 when doubled
extern int window_height; // 200, or 400 when doubled
extern int sample_rate;   // Hz
extern int device_flags;  // passed to the sound output: 0 stereo, 2 mono

void reset_settings();

} // namespace vantor
