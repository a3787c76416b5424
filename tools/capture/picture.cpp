#include "tools/capture/picture.h"

#include <cstring>

namespace vantor {

void layout_size(const PictureLayout& layout, int* width, int* height) {
    const int w = layout.fullscreen ? FULL_W : SCREEN_W;
    const int h = layout.fullscreen ? FULL_H : layout.aspect ? 240 : SCREEN_H;
    *width = w * layout.scale;
    *height = h * layout.scale;
}

void layout_source(const OfflineFrame& frame, uint32_t* source, int* width, int* height) {
    int sw, sh;
    if (frame.layout == Layout::fullscreen) {
        // The surface as presented, the dark gaps and borders included.
        sw = FULL_W;
        sh = FULL_H;
        const int bytes = frame.bits / 8;
        for (int y = 0; y < sh; ++y) {
            const uint8_t* row = frame.surface + static_cast<long>(y) * frame.pitch;
            for (int x = 0; x < sw; ++x) {
                const uint8_t* p = row + x * bytes;
                source[y * sw + x] = p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
            }
        }
    } else {
        sw = SCREEN_W;
        sh = SCREEN_H;
        offline_frame_picture(frame, source);
        for (int i = 0; i < SCREEN_PIXELS; ++i) source[i] &= 0xFFFFFF;
    }
    *width = sw;
    *height = sh;
}

void layout_picture(const OfflineFrame& frame, const PictureLayout& layout, uint32_t* out) {
    static uint32_t source[LAYOUT_SOURCE_PIXELS];
    int sw, sh;
    layout_source(frame, source, &sw, &sh);
    layout_enlarge(source, sw, sh, layout, out);
}

bool layout_keeps_chroma_blocks(const PictureLayout& layout) {
    // 4:3 rows are 6 x scale / 5 high: whole and even only for multiples of 10.
    return layout.scale % 2 == 0 && (!layout.aspect || layout.scale % 10 == 0);
}

void layout_enlarge(const uint32_t* source, int sw, int, const PictureLayout& layout,
                    uint32_t* out) {
    int w, h;
    layout_size(layout, &w, &h);
    const int n = layout.scale;
    for (int y = 0; y < h; ++y) {
        // 4:3 aspect: 200 rows over 240 x n, each source row 6n/5 rows high.
        const int sy = layout.aspect ? y * 5 / (6 * n) : y / n;
        uint32_t* dst = out + static_cast<long>(y) * w;
        if (y > 0 && sy == (layout.aspect ? (y - 1) * 5 / (6 * n) : (y - 1) / n)) {
            std::memcpy(dst, dst - w, sizeof(uint32_t) * w);
            continue;
        }
        const uint32_t* src = source + sy * sw;
        for (int x = 0; x < w; ++x) dst[x] = src[x / n];
    }
}

} // namespace vantor
