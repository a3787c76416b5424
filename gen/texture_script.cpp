#include "gen/texture_script.h"

#include <cmath>
#include <cstring>

#include "core/numeric.h"
#include "core/precalc.h"
#include "engine/raster.h"
#include "gen/pixel_ops.h"
#include "gen/texture_region.h"

namespace vantor {

namespace {

// Words per instruction, opcode included, indexed by opcode.
constexpr int instruction_words[15] = {1, 6, 7, 2, 3, 6, 7, 4, 1, 4, 4, 1, 1, 1, 1};

// Only the first 64000 texels (rows 0 to 249) take part in CLEAR, SAVE,
// AVERAGE and ADD; rows 250 to 255 keep what they hold.
constexpr int COMBINED_TEXELS = 64000;

uint32_t min255(uint32_t v) {
    return v > 255 ? 255 : v;
}

void tint(int32_t red_percent, int32_t green_percent, int32_t blue_percent) {
    for (int i = 0; i < TEXTURE_TEXELS; ++i) {
        const uint32_t t = texture_work[i];
        const uint32_t r = min255(((t >> 16) & 0xFF) * red_percent / 100);
        const uint32_t g = min255(((t >> 8) & 0xFF) * green_percent / 100);
        const uint32_t b = min255((t & 0xFF) * blue_percent / 100);
        texture_work[i] = (t & 0xFF000000u) | (r << 16) | (g << 8) | b;
    }
}

void spot(int32_t centre_x, int32_t centre_y, int32_t radius) {
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const long double dx = static_cast<long double>(x) - centre_x;
            const long double dy = static_cast<long double>(y) - centre_y;
            int32_t f = trunc_i32(radius - std::sqrt(dx * dx + dy * dy));
            if (f < 0) f = 0;
            if (f > 127) f = 127;
            const uint8_t* row = shade_table + f * 256;
            uint32_t& t = texture_work[y * 256 + x];
            t = (t & 0xFF000000u) | (static_cast<uint32_t>(row[(t >> 16) & 0xFF]) << 16) |
                (static_cast<uint32_t>(row[(t >> 8) & 0xFF]) << 8) | row[t & 0xFF];
        }
        breathe_in_step();
    }
}

// The low byte of operand k: colours, shifts and the small operands.
uint8_t operand_byte(const int16_t* w, int k) {
    return static_cast<uint8_t>(w[k] & 0xFF);
}

// The shaped instructions below return false on operands that would divide
// by zero or reach outside the region: the script ends there, as a
// malformed one does. Each draws its shapes' places from the shared
// generator in the order the pictures depend on.

bool draw_lines(const int16_t* w) {
    const int32_t count = w[0], step = w[1];
    if (step <= 0) return false;
    for (int32_t b = 0; b < count; b += step) {
        const int n = rand() % 7 + 1;
        const int y1 = rand() % 320;
        const int x1 = rand() % 320;
        const int y0 = rand() % 320;
        const int x0 = rand() % 320;
        draw_span_line(x0, y0, x1, y1, byte_shift_left(b, operand_byte(w, 2)),
                       byte_shift_left(b, operand_byte(w, 3)), byte_shift_left(b, operand_byte(w, 4)), n);
        breathe_in_step();
    }
    return true;
}

bool draw_discs(const int16_t* w) {
    const int32_t count = w[0], range = w[1], base = w[2];
    if (range == 0) return false;
    for (int32_t j = 0; j < count; ++j) {
        const int16_t size = static_cast<int16_t>(rand() % range + base);
        const int y = rand() % 256;
        const int x = rand() % 256;
        stamp_disc(x, y, size, j & operand_byte(w, 3), j & operand_byte(w, 4), j & operand_byte(w, 5));
        breathe_in_step();
    }
    return true;
}

bool draw_circles(const int16_t* w) {
    const int32_t count = w[0], largest = w[1];
    if (largest < 0) return false;
    for (int32_t j = 0; j < count; ++j) {
        const int n = rand() % 7 + 1;
        const int radius = rand() % (largest + 1);
        const int cy = rand() % 320;
        const int cx = rand() % 320;
        draw_span_circle(cx, cy, radius, byte_shift_left(j, operand_byte(w, 2)),
                         byte_shift_left(j, operand_byte(w, 3)), byte_shift_left(j, operand_byte(w, 4)), n);
        breathe_in_step();
    }
    return true;
}

bool draw_walks(const int16_t* w) {
    const int32_t count = w[0], range = w[1];
    const int spread = operand_byte(w, 2);
    if (range == 0 || spread == 0) return false;
    for (int32_t j = 0; j < count; ++j) {
        const int n = rand() % 5 + 1;
        const int walk_length = rand() % range;
        const int y = rand() % 320;
        const int x = rand() % 320;
        random_walk(x, y, walk_length, spread, byte_shift_left(j, operand_byte(w, 3)),
                    byte_shift_left(j, operand_byte(w, 4)), byte_shift_left(j, operand_byte(w, 5)), n);
        breathe_in_step();
    }
    return true;
}

void average_with_saved() {
    for (int k = 0; k < COMBINED_TEXELS; ++k) {
        const uint32_t s = texture_save[k], t = texture_work[k];
        // Each byte (s + t) / 2 rounded down, all four bytes.
        texture_work[k] = half(s) + half(t) + (s & t & 0x01010101u);
    }
}

void add_saved() {
    for (int k = 0; k < COMBINED_TEXELS; ++k) {
        const uint32_t s = texture_save[k], t = texture_work[k];
        uint32_t sum = 0;
        for (int shift = 0; shift < 32; shift += 8)
            sum |= min255(((s >> shift) & 0xFF) + ((t >> shift) & 0xFF)) << shift;
        texture_work[k] = sum;
    }
}

// One instruction; false ends the script.
bool run_instruction(int op, const int16_t* w) {
    using namespace texture_op;
    switch (op) {
    case LINES:
        return draw_lines(w);
    case DISCS:
        return draw_discs(w);
    case BLUR:
        blur_framed(operand_byte(w, 0) ? operand_byte(w, 0) : 256);
        return true;
    case MIRROR:
        if ((operand_byte(w, 1) + 128) * 256 + operand_byte(w, 0) + 127 >= TEXTURE_TEXELS) return false;
        mirror_quadrant(operand_byte(w, 0), operand_byte(w, 1));
        return true;
    case CIRCLES:
        return draw_circles(w);
    case WALKS:
        return draw_walks(w);
    case TINT:
        if (w[0] < 0 || w[1] < 0 || w[2] < 0) return false;
        tint(w[0], w[1], w[2]);
        return true;
    case INVERT:
        for (int k = 0; k < TEXTURE_TEXELS; ++k) texture_work[k] ^= 0xFFFFFFFFu;
        return true;
    case WARP:
        if (operand_byte(w, 2) == 0) return false;
        warp_texture(operand_byte(w, 0), operand_byte(w, 1), operand_byte(w, 2));
        return true;
    case SPOT:
        spot(w[0], w[1], w[2]);
        return true;
    case CLEAR:
        std::memset(texture_work, 0, COMBINED_TEXELS * 4);
        return true;
    case SAVE:
        std::memcpy(texture_save, texture_work, COMBINED_TEXELS * 4);
        return true;
    case AVERAGE:
        average_with_saved();
        return true;
    case ADD:
        add_saved();
        return true;
    }
    return false;
}

} // namespace

bool run_texture_script(const int16_t* script, int length, uint32_t* destination) {
    using namespace texture_op;
    if (!script) length = 0;
    srand(static_cast<uint32_t>(static_cast<int32_t>(length > 0 ? script[0] : 0)));
    std::memset(texture_work, 0, TEXTURE_TEXELS * 4);
    std::memset(texture_save, 0, TEXTURE_TEXELS * 4);
    build_shade_table();

    bool ended = false;
    int i = 1;
    // A script can hold the start-up for a long while: a breath between its
    // instructions, and between the shapes of the many-shaped ones.
    while (i < length) {
        breathe_in_step();
        const int op = script[i];
        if (op == END) {
            ended = true;
            break;
        }
        if (op < 0 || op > ADD || i + instruction_words[op] > length) break;
        if (!run_instruction(op, script + i + 1)) break;
        i += instruction_words[op];
    }
    if (destination) std::memcpy(destination, texture_work, TEXTURE_TEXELS * 4);
    return ended;
}

} // namespace vantor
