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

// The same in two steps, so that the frame can be let go before it is enlarged:
// the picture to enlarge (320x200, or the 640x480 surface of the full-screen
// layout; room for 640x480 pixels), then its enlargement.
inline constexpr int LAYOUT_SOURCE_PIXELS = FULL_W * FULL_H;
void layout_source(const OfflineFrame& frame, uint32_t* source, int* width, int* height);
void layout_enlarge(const uint32_t* source, int sw, int sh, const PictureLayout& layout,
                    uint32_t* out);

// Whether every picture pixel covers whole 2x2 blocks, so that colour planes of
// half the size (4:2:0) never mix two of them.
bool layout_keeps_chroma_blocks(const PictureLayout& layout);

} // namespace vantor
