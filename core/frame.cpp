#include "core/frame.h"

#include <cstring>

#include "core/settings.h"
#include "core/timing.h"
#include "platform/platform.h"

namespace vantor {

alignas(64) uint32_t frame_buffer[SCREEN_PIXELS];
alignas(64) uint8_t fade_sub_table[256][256];
alignas(64) uint8_t fade_add_table[256][256];

void clear_image(uint32_t* image) {
    std::memset(image, 0, SCREEN_PIXELS * sizeof(uint32_t));
}

void build_fade_tables() {
    for (int level = 0; level < 256; ++level) {
        for (int v = 0; v < 256; ++v) {
            fade_sub_table[level][v] = static_cast<uint8_t>(v - level < 0 ? 0 : v - level);
            fade_add_table[level][v] = static_cast<uint8_t>(v + level > 255 ? 255 : v + level);
        }
    }
}

void fade_frame(int32_t level, uint32_t* image, int byte_offset) {
    const uint8_t* row = fade_white ? fade_add_table[level & 0xFF] : fade_sub_table[level & 0xFF];
    uint8_t* p = reinterpret_cast<uint8_t*>(image) + byte_offset;
    for (int i = 0; i < SCREEN_PIXELS * 4; ++i) p[i] = row[p[i]];
}

// One loop per format, so no pixel pays for a branch on it.
template <int Bytes>
static void convert_rows(const uint8_t* src, uint8_t* dest, int pitch, int dest_step) {
    for (int y = 0; y < SCREEN_H; ++y) {
        const uint8_t* s = src + y * SCREEN_W * 4;
        uint8_t* d = dest + static_cast<long>(y) * pitch;
        for (int x = 0; x < SCREEN_W; ++x, s += 4, d += dest_step) {
            if constexpr (Bytes == 2) {
                uint16_t w =
                    static_cast<uint16_t>(((s[2] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[0] >> 3));
                d[0] = static_cast<uint8_t>(w);
                d[1] = static_cast<uint8_t>(w >> 8);
            } else if constexpr (Bytes == 3) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            } else {
                std::memcpy(d, s, 4);
            }
        }
    }
}

void convert_picture(const uint8_t* source, int bits, Layout layout, uint8_t* dest, int pitch) {
    const bool full = layout == Layout::fullscreen;
    // Full screen: every second pixel of every second row, from row 40 on.
    uint8_t* start = full ? dest + 40L * pitch : dest;
    const int row_pitch = full ? 2 * pitch : pitch;
    switch (bits) {
    case 16:
        convert_rows<2>(source, start, row_pitch, full ? 4 : 2);
        break;
    case 24:
        convert_rows<3>(source, start, row_pitch, full ? 6 : 3);
        break;
    case 32:
        convert_rows<4>(source, start, row_pitch, full ? 8 : 4);
        break;
    default:
        break;
    }
}

void present_frame(const uint32_t* image, int byte_offset) {
    update_frame_timing();
    if (!pump_one_message()) return;
    uint8_t* pixels = nullptr;
    int pitch = 0;
    switch (lock_offscreen(&pixels, &pitch)) {
    case LockResult::ok:
        convert_picture(reinterpret_cast<const uint8_t*>(image) + byte_offset, display_bits,
                        fullscreen ? Layout::fullscreen : Layout::window, pixels,
                        fullscreen ? display_pitch : pitch);
        unlock_offscreen();
        break;
    case LockResult::lost:
        restore_surfaces();
        break;
    case LockResult::failed:
        break;
    }
    blit_offscreen();
}

} // namespace vantor
