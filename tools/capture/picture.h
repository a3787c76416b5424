// Presented frames in the capture's layout: the 320x200 picture enlarged by a
// whole factor (optionally to the 4:3 pixel aspect), or the 640x480 full-screen
// dot grid, always by nearest neighbour.
#pragma once
#include <cstdint>

#include "platform/offline/offline.h"

namespace vantor {

struct PictureLayout {
    int scale = 1;
    bool aspect = false;
    bool fullscreen = false;
};

void layout_size(const PictureLayout& layout, int* width, int* height);

// out: width x height pixels 0x00RRGGBB (the X byte the demo carries is dropped).
void layout_picture(const OfflineFrame& frame, const PictureLayout& layout, uint32_t* out);

} // namespace vantor
