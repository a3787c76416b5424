// 0x00RRGGBB pictures to 8-bit planar Y'CbCr (BT.601 matrix, limited range, as
// the video files declare), in integers so that every run and machine gives
// the same planes. With half-size colour planes (4:2:0) each colour sample is
// the rounded mean of its 2x2 block.
#pragma once
#include <cstdint>

namespace vantor {

struct YuvPlanes {
    uint8_t* data[3];
    int linesize[3];
    bool half_chroma; // 4:2:0; else 4:4:4
};

// A width x height picture (both even for 4:2:0).
void rgb_to_yuv(const uint32_t* pixels, int width, int height, const YuvPlanes& out);

// The same for a sw x sh picture enlarged scale times by nearest neighbour, at
// the cost of the small picture: each source pixel is converted once. For 4:2:0
// the scale must be even.
void rgb_to_yuv_enlarged(const uint32_t* source, int sw, int sh, int scale, const YuvPlanes& out);

} // namespace vantor
