#include "scenes/washer.h"

#include <cmath>

#include "core/frame.h"
#include "core/numeric.h"
#include "core/bounded_double.h"
#include "core/timeline.h"
#include "core/timing.h"
#include "engine/engine_state.h"
#include "engine/mesh.h"
#include "gen/effects.h"
#include "gen/sprites.h"
#include "gen/texture_script.h"

namespace vantor {

WasherState washer;

namespace {

using ld = long double;

// The framed windows start in texture row 69, two texels left of column 0 and at
// column 126; the live picture fills rows 71 to 120 at columns 0 and 128.
constexpr int FRAME_ROWS = 54, FRAME_COLUMNS = 84;
constexpr int FRAME_FIRST = 69 * 256 - 2, FRAME_SECOND = 69 * 256 + 126;
constexpr int PICTURE_ROWS = 50, PICTURE_COLUMNS = 80, PICTURE_FIRST = 71 * 256;

void build_washer_ring() {
    KEEP_LOOP
    for (int j = 0; j <= 4; ++j) {
        KEEP_LOOP
        for (int k = 0; k <= 32; ++k) {
            const ld h = (ld(j) - 1.5) * PI * 0.5;
            const ld a = ld(k) * PI * 0.0625;
            const int32_t r = trunc_i32(cosl(h) * 50.0 + 60.0);
            WasherPoint& p = washer.points[33 * j + k];
            p.x = static_cast<float>(cosl(a) * r * 2.2);
            p.y = static_cast<float>(sinl(h) * 50.0 * 2.2);
            p.z = static_cast<float>(sinl(a) * r * 2.2);
        }
    }
}

void frame_washer_windows() {
    for (int r = 0; r < FRAME_ROWS; ++r) {
        for (int c = 0; c < FRAME_COLUMNS; ++c) {
            const uint32_t v = ~washer.texture[r * 256 + c];
            washer.texture[FRAME_FIRST + r * 256 + c] = v;
            washer.texture[FRAME_SECOND + r * 256 + c] = v;
        }
    }
}

struct ScreenPoint {
    int32_t x, y;
};

ScreenPoint washer_screen(int i) {
    return {washer.screen_x[i] + 160, washer.screen_y[i] + 100};
}

void set_corner(int k, ScreenPoint p, int32_t u, int32_t v) {
    engine.tex_triangle[k].x = p.x;
    engine.tex_triangle[k].y = p.y;
    engine.tex_triangle[k].u = u;
    engine.tex_triangle[k].v = v;
}

void draw_washer_band(int j) {
    for (int k = 0; k < 32; ++k) {
        const int p = 33 * j + k;
        const ScreenPoint p0 = washer_screen(p), p1 = washer_screen(p + 1),
                          p2 = washer_screen(p + 34);
        // A quad that faces away shows its far side through nothing: skip it.
        const int32_t area = screen_winding(p0.x, p0.y, p1.x, p1.y, p2.x, p2.y);
        if (area > 0) continue;
        set_corner(0, p0, 8 * k, 64 * j);
        set_corner(1, p1, 8 * k + 8, 64 * j);
        set_corner(2, p2, 8 * k + 8, 64 * j + 64);
        draw_textured_triangle(washer.texture, 0);
        set_corner(0, p0, 8 * k, 64 * j);
        set_corner(1, washer_screen(p + 33), 8 * k, 64 * j + 64);
        set_corner(2, p2, 8 * k + 8, 64 * j + 64);
        draw_textured_triangle(washer.texture, 0);
    }
}

void draw_washer_glows(bool near) {
    for (int i = WASHER_FIRST_GLOW; i < WASHER_POINTS; ++i) {
        if ((washer.depth[i] >= 0) != near) continue;
        const ScreenPoint s = washer_screen(i);
        draw_glow_sprite(s.x, s.y, static_cast<int16_t>(washer_glow_size(washer.depth[i])), 0, 0, 0,
                         flare_sprite);
    }
}

} // namespace

int32_t washer_glow_size(int32_t depth) {
    return (wrap_add(depth, 210) / 12) * 2;
}

void prepare_washer_scene() {
    run_texture_script(script_6_5, washer.texture);
    build_washer_ring();
    frame_washer_windows();
}

namespace {

// What the glows take from their number and from the 64 steps alone, worked
// out on the first call with the same expressions, so the same values.
struct GlowRest {
    ld cos_b, sin_b, lift;
};
GlowRest glow_rest[WASHER_POINTS];
ld glow_step_sine[64];
bool glow_rest_ready = false;

void build_glow_rest() {
    for (int i = WASHER_FIRST_GLOW; i < WASHER_POINTS; ++i) {
        const ld b = ld(i) * PI * 0.03125;
        glow_rest[i] = {cosl(b), sinl(b), cosl(ld(i) * PI * 0.125)};
    }
    for (int step = 0; step < 64; ++step) glow_step_sine[step] = sinl(ld(step) * PI * 0.015625);
    glow_rest_ready = true;
}

} // namespace

void update_washer_glows_extended() {
    if (!glow_rest_ready) build_glow_rest();
    for (int i = WASHER_FIRST_GLOW; i < WASHER_POINTS; ++i) {
        const int32_t r =
            trunc_i32(sinl((ld(timeline.scene_time2) * 0.125 + i) * PI * 0.25) * 16.0 + 120.0);
        const GlowRest& g = glow_rest[i];
        const int32_t step = trunc_i32(ld(4 * i) + timeline.scene_time) & 63;
        WasherPoint& p = washer.points[i];
        p.x = static_cast<float>(g.cos_b * r);
        p.y = static_cast<float>(15.0 - glow_step_sine[step] * 15.0 + g.lift * 20.0);
        p.z = static_cast<float>(g.sin_b * r);
    }
}

namespace {

// Point i projected the long double way.
void project_washer_point(int i, long double cz, long double sz, long double cx, long double sx,
                          long double cy, long double sy) {
    const WasherPoint& p = washer.points[i];
    const float x1 = static_cast<float>(p.x * cz - p.y * sz);
    const float y1 = static_cast<float>(p.x * sz + p.y * cz);
    const float y2 = static_cast<float>(y1 * cx - p.z * sx);
    const float z1 = static_cast<float>(y1 * sx + p.z * cx);
    const float x2 = static_cast<float>(x1 * cy - z1 * sy);
    const float z2 = static_cast<float>(x1 * sy + z1 * cy);
    const float x3 = static_cast<float>(x2 + static_cast<long double>(timeline.offset_x));
    const float y3 = static_cast<float>(y2 + static_cast<long double>(timeline.offset_y));
    const float z3 = static_cast<float>(z2 + static_cast<long double>(timeline.offset_z));
    washer.depth[i] = trunc_i32(z3);
    float w = static_cast<float>((270.0 - static_cast<long double>(z3)) / 300.0);
    if (w == 0.0f) w = 1.0f;
    washer.screen_x[i] = trunc_i32(static_cast<long double>(x3) / w);
    washer.screen_y[i] = trunc_i32(static_cast<long double>(y3) / w);
}

} // namespace

void project_washer_points_extended() {
    const double rz = timeline.angle_z * PI / 128.0, rx = timeline.angle_x * PI / 128.0,
                 ry = timeline.angle_y * PI / 128.0;
    const long double cz = std::cos(rz), sz = std::sin(rz);
    const long double cx = std::cos(rx), sx = std::sin(rx);
    const long double cy = std::cos(ry), sy = std::sin(ry);
    for (int i = 0; i < WASHER_POINTS; ++i) project_washer_point(i, cz, sz, cx, sx, cy, sy);
}

namespace {

// The glow tables rounded to double, with their bounds.
struct GlowNear {
    Bounded cos_b, sin_b, lift;
};
GlowNear glow_near[WASHER_POINTS];
Bounded step_sine_near[64];
bool glow_near_ready = false;

} // namespace

// The same in double with bounds (core/bounded_double.h); a glow the bounds leave
// open takes the long double way.
void update_washer_glows_checked() {
    if (!glow_rest_ready) build_glow_rest();
    if (!glow_near_ready) {
        for (int i = WASHER_FIRST_GLOW; i < WASHER_POINTS; ++i)
            glow_near[i] = {rounded(glow_rest[i].cos_b), rounded(glow_rest[i].sin_b),
                            rounded(glow_rest[i].lift)};
        for (int step = 0; step < 64; ++step) step_sine_near[step] = rounded(glow_step_sine[step]);
        glow_near_ready = true;
    }
    const Bounded slow = exact(timeline.scene_time2) * exact(0.125);
    for (int i = WASHER_FIRST_GLOW; i < WASHER_POINTS; ++i) {
        const GlowNear& g = glow_near[i];
        WasherPoint& p = washer.points[i];
        int32_t r, step;
        float x, y, z;
        if (trunc_if_sure(sine((slow + exact(i)) * exact(PI) * exact(0.25)) * exact(16.0) +
                           exact(120.0),
                       r) &&
            trunc_if_sure(exact(4 * i) + exact(timeline.scene_time), step) &&
            float_if_sure(g.cos_b * exact(r), x) &&
            float_if_sure(exact(15.0) - step_sine_near[step & 63] * exact(15.0) + g.lift * exact(20.0),
                       y) &&
            float_if_sure(g.sin_b * exact(r), z)) {
            p = {x, y, z};
            continue;
        }
        const GlowRest& rest = glow_rest[i];
        const int32_t lr =
            trunc_i32(sinl((ld(timeline.scene_time2) * 0.125 + i) * PI * 0.25) * 16.0 + 120.0);
        const int32_t ls = trunc_i32(ld(4 * i) + timeline.scene_time) & 63;
        p.x = static_cast<float>(rest.cos_b * lr);
        p.y = static_cast<float>(15.0 - glow_step_sine[ls] * 15.0 + rest.lift * 20.0);
        p.z = static_cast<float>(rest.sin_b * lr);
    }
}

void update_washer_glows() {
    if constexpr (SOFTWARE_LONG_DOUBLE)
        update_washer_glows_checked();
    else
        update_washer_glows_extended();
}

namespace {

// (float)(a x c + b x s) in double with bounds, if they decide it.
bool turned(float a, const Bounded& c, float b, const Bounded& s, float& out) {
    return float_if_sure(exact(a) * c + exact(b) * s, out);
}

} // namespace

// The same in double with bounds (core/bounded_double.h); the sines and cosines are
// of double angles, so long double holds their double values exactly. A point
// the bounds leave open takes the long double way.
void project_washer_points_checked() {
    const double rz = timeline.angle_z * PI / 128.0, rx = timeline.angle_x * PI / 128.0,
                 ry = timeline.angle_y * PI / 128.0;
    const double cz = std::cos(rz), sz = std::sin(rz);
    const double cx = std::cos(rx), sx = std::sin(rx);
    const double cy = std::cos(ry), sy = std::sin(ry);
    const Bounded ncz = exact(cz), nsz = exact(sz), ncx = exact(cx), nsx = exact(sx);
    const Bounded ncy = exact(cy), nsy = exact(sy);
    // a x c - b x s is a x c + b x (-s) to the bit: negation is exact.
    const Bounded msz = exact(-sz), msx = exact(-sx), msy = exact(-sy);
    for (int i = 0; i < WASHER_POINTS; ++i) {
        const WasherPoint& p = washer.points[i];
        float x1, y1, y2, z1, x2, z2, x3, y3, z3, w, q;
        int32_t sx_i, sy_i;
        if (turned(p.x, ncz, p.y, msz, x1) && turned(p.x, nsz, p.y, ncz, y1) &&
            turned(y1, ncx, p.z, msx, y2) && turned(y1, nsx, p.z, ncx, z1) &&
            turned(x1, ncy, z1, msy, x2) && turned(x1, nsy, z1, ncy, z2) &&
            float_if_sure(exact(x2) + exact(timeline.offset_x), x3) &&
            float_if_sure(exact(y2) + exact(timeline.offset_y), y3) &&
            float_if_sure(exact(z2) + exact(timeline.offset_z), z3) &&
            float_if_sure((exact(270.0) - exact(z3)) / exact(300.0), q)) {
            w = q == 0.0f ? 1.0f : q;
            if (trunc_if_sure(exact(x3) / exact(w), sx_i) && trunc_if_sure(exact(y3) / exact(w), sy_i)) {
                washer.depth[i] = trunc_i32_double(z3);
                washer.screen_x[i] = sx_i;
                washer.screen_y[i] = sy_i;
                continue;
            }
        }
        project_washer_point(i, cz, sz, cx, sx, cy, sy);
    }
}

void project_washer_points() {
    if constexpr (SOFTWARE_LONG_DOUBLE)
        project_washer_points_checked();
    else
        project_washer_points_extended();
}

void draw_washer() {
    project_washer_points();
    for (int j = 0; j < 4; ++j) {
        // The far glows sit between the walls: behind the inner wall, over the rest.
        if (j == 3) draw_washer_glows(false);
        draw_washer_band(j);
    }
    draw_washer_glows(true);
}

void paste_washer_picture() {
    for (int r = 0; r < PICTURE_ROWS; ++r) {
        const uint32_t* row = frame.buffer + 4 * r * SCREEN_W;
        uint32_t* dst = washer.texture + PICTURE_FIRST + r * 256;
        for (int c = 0; c < PICTURE_COLUMNS; ++c) {
            const uint32_t v = (row[4 * c] >> 1) & 0x7F7F7F7Fu;
            dst[c] = v;
            dst[c + 128] = v;
        }
    }
}

void run_washer_scene(const ShowStep& step) {
    enter_step(step);
    const float start = static_cast<float>(clock_ticks());
    bool flashed = false;
    for (;;) {
        const float t = static_cast<float>(scene_elapsed(start, 53.0, 0.0));
        timeline.scene_time = static_cast<float>(ld(t) * 1.2);
        timeline.scene_time2 = static_cast<float>(ld(t) * 0.7);
        const int32_t pos = music_position();
        if (pos > 0x0F7E && !flashed) { // the second flash hides the spin reversal
            flashed = true;
            timing.fade_level = 255;
            timing.fade_rate = -5;
        }
        if (pos > step.end) return;
        const ld spin = pos <= 0x0F7E ? ld(t) * 1.5 : -ld(t) * 1.5;
        update_washer_glows();
        const ld a = ld(timeline.scene_time) * PI, b = a * 0.015625;
        timeline.offset_x = static_cast<float>(cosl(b) * 26.0);
        timeline.offset_y = static_cast<float>(sinl(a / 48.0) * 10.0);
        timeline.offset_z = static_cast<float>(sinl(b) * 25.0 - 38.0);
        timeline.angle_x = static_cast<float>(sinl(ld(timeline.scene_time2) * PI / 48.0) * 6.0);
        timeline.angle_y = static_cast<float>(spin);
        draw_washer();
        paste_washer_picture();
        standard_tail();
    }
}

} // namespace vantor
