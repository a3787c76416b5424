// The capture's own conversion to Y'CbCr: the BT.601 limited-range values the
// files declare, 2x2 means for 4:2:0, and the shortcut through the small
// picture giving the very planes of the enlarged one.
#include <gtest/gtest.h>

#include <vector>

#include "tools/capture/yuv.h"

namespace vantor {
namespace {

struct Planes {
    std::vector<uint8_t> y, u, v;
    YuvPlanes p{};
    Planes(int w, int h, bool half) {
        const int cw = half ? w / 2 : w, ch = half ? h / 2 : h;
        y.assign(static_cast<size_t>(w) * h, 0);
        u.assign(static_cast<size_t>(cw) * ch, 0);
        v.assign(static_cast<size_t>(cw) * ch, 0);
        p = {{y.data(), u.data(), v.data()}, {w, cw, cw}, half};
    }
};

TEST(CaptureYuv, KnownColours) {
    struct Case {
        uint32_t rgb;
        int y, cb, cr;
    };
    const Case cases[] = {
        {0x000000, 16, 128, 128}, {0xFFFFFF, 235, 128, 128}, {0x808080, 126, 128, 128},
        {0xFF0000, 81, 90, 240},  {0x00FF00, 145, 54, 34},   {0x0000FF, 41, 240, 110},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> picture(4, c.rgb);
        for (bool half : {false, true}) {
            Planes out(2, 2, half);
            rgb_to_yuv(picture.data(), 2, 2, out.p);
            EXPECT_EQ(out.y[3], c.y) << std::hex << c.rgb;
            EXPECT_EQ(out.u[0], c.cb) << std::hex << c.rgb;
            EXPECT_EQ(out.v[0], c.cr) << std::hex << c.rgb;
        }
    }
    // 4:2:0 takes the rounded mean of the block's unrounded colour differences.
    const uint32_t block[4] = {0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF};
    Planes out(2, 2, true);
    rgb_to_yuv(block, 2, 2, out.p);
    EXPECT_EQ(out.u[0], 165); // (90 + 240) / 2, from the unrounded sums
    EXPECT_EQ(out.v[0], 175);
}

TEST(CaptureYuv, TheSmallPictureGivesTheEnlargedPlanes) {
    const int sw = 10, sh = 6;
    std::vector<uint32_t> source(sw * sh);
    uint32_t seed = 12345;
    for (uint32_t& p : source) p = (seed = seed * 1103515245u + 12345u) >> 8;
    for (int scale : {1, 2, 3, 4, 6}) {
        for (bool half : {false, true}) {
            if (half && scale % 2) continue;
            const int w = sw * scale, h = sh * scale;
            std::vector<uint32_t> big(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) big[y * w + x] = source[(y / scale) * sw + x / scale];
            Planes a(w, h, half), b(w, h, half);
            rgb_to_yuv(big.data(), w, h, a.p);
            rgb_to_yuv_enlarged(source.data(), sw, sh, scale, b.p);
            EXPECT_EQ(a.y, b.y) << scale << half;
            EXPECT_EQ(a.u, b.u) << scale << half;
            EXPECT_EQ(a.v, b.v) << scale << half;
        }
    }
}

} // namespace
} // namespace vantor
