#include "tools/capture/yuv.h"

#include <cstring>
#include <vector>

namespace vantor {

namespace {

// The matrix in 16-bit fixed point: 219/255 and 224/255 of the BT.601 weights;
// each colour row sums to zero so that greys keep Cb = Cr = 128.
constexpr int32_t YR = 16829, YG = 33039, YB = 6416;
constexpr int32_t UR = -9713, UG = -19071, UB = 28784;
constexpr int32_t VR = 28784, VG = -24103, VB = -4681;

inline int r_of(uint32_t p) {
    return static_cast<int>((p >> 16) & 0xFF);
}
inline int g_of(uint32_t p) {
    return static_cast<int>((p >> 8) & 0xFF);
}
inline int b_of(uint32_t p) {
    return static_cast<int>(p & 0xFF);
}

inline uint8_t luma(uint32_t p) {
    return static_cast<uint8_t>((YR * r_of(p) + YG * g_of(p) + YB * b_of(p) + (16 << 16) + 32768) >>
                                16);
}
// Unrounded colour differences, to be summed over a block before rounding.
inline int32_t cb_sum(uint32_t p) {
    return UR * r_of(p) + UG * g_of(p) + UB * b_of(p);
}
inline int32_t cr_sum(uint32_t p) {
    return VR * r_of(p) + VG * g_of(p) + VB * b_of(p);
}
// The mean of 2^shift sums, rounded, offset to 128.
inline uint8_t chroma(int32_t sum, int shift) {
    return static_cast<uint8_t>((sum + (128 << (16 + shift)) + (1 << (15 + shift))) >>
                                (16 + shift));
}

} // namespace

void rgb_to_yuv(const uint32_t* pixels, int width, int height, const YuvPlanes& out) {
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = pixels + static_cast<long>(y) * width;
        uint8_t* py = out.data[0] + static_cast<long>(y) * out.linesize[0];
        for (int x = 0; x < width; ++x) py[x] = luma(row[x]);
    }
    if (!out.half_chroma) {
        for (int y = 0; y < height; ++y) {
            const uint32_t* row = pixels + static_cast<long>(y) * width;
            uint8_t* pu = out.data[1] + static_cast<long>(y) * out.linesize[1];
            uint8_t* pv = out.data[2] + static_cast<long>(y) * out.linesize[2];
            for (int x = 0; x < width; ++x) {
                pu[x] = chroma(cb_sum(row[x]), 0);
                pv[x] = chroma(cr_sum(row[x]), 0);
            }
        }
        return;
    }
    for (int y = 0; y + 1 < height; y += 2) {
        const uint32_t* a = pixels + static_cast<long>(y) * width;
        const uint32_t* b = a + width;
        uint8_t* pu = out.data[1] + static_cast<long>(y / 2) * out.linesize[1];
        uint8_t* pv = out.data[2] + static_cast<long>(y / 2) * out.linesize[2];
        for (int x = 0; x + 1 < width; x += 2) {
            pu[x / 2] =
                chroma(cb_sum(a[x]) + cb_sum(a[x + 1]) + cb_sum(b[x]) + cb_sum(b[x + 1]), 2);
            pv[x / 2] =
                chroma(cr_sum(a[x]) + cr_sum(a[x + 1]) + cr_sum(b[x]) + cr_sum(b[x + 1]), 2);
        }
    }
}

void rgb_to_yuv_enlarged(const uint32_t* source, int sw, int sh, int scale, const YuvPlanes& out) {
    const int w = sw * scale;
    const int cscale = out.half_chroma ? scale / 2 : scale; // colour samples per source pixel
    const int cw = sw * cscale;
    static thread_local std::vector<uint8_t> row;
    row.resize(static_cast<size_t>(w) + 2 * static_cast<size_t>(cw));
    uint8_t* ry = row.data();
    uint8_t* ru = ry + w;
    uint8_t* rv = ru + cw;
    for (int sy = 0; sy < sh; ++sy) {
        const uint32_t* src = source + static_cast<long>(sy) * sw;
        for (int x = 0; x < sw; ++x) {
            std::memset(ry + x * scale, luma(src[x]), scale);
            std::memset(ru + x * cscale, chroma(cb_sum(src[x]), 0), cscale);
            std::memset(rv + x * cscale, chroma(cr_sum(src[x]), 0), cscale);
        }
        for (int k = 0; k < scale; ++k)
            std::memcpy(out.data[0] + static_cast<long>(sy * scale + k) * out.linesize[0], ry, w);
        for (int k = 0; k < cscale; ++k) {
            const long line = sy * cscale + k;
            std::memcpy(out.data[1] + line * out.linesize[1], ru, cw);
            std::memcpy(out.data[2] + line * out.linesize[2], rv, cw);
        }
    }
}

} // namespace vantor
