// The position display of the live platform (live_overlay.cpp).
#pragma once
#include <SDL.h>

namespace vantor {

// Counts a frame shown, for the display's frames per second.
void overlay_frame_shown();
// Draws the display's line in the window's top left corner when it is on.
void draw_position_display(SDL_Renderer* renderer, int out_w, int out_h);

} // namespace vantor
