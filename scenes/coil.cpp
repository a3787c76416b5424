#include "scenes/coil.h"

#include <cmath>

#include "core/frame.h"
#include "core/numeric.h"
#include "core/bounded_double.h"
#include "core/timeline.h"
#include "core/timing.h"
#include "engine/engine_state.h"
#include "engine/mesh.h"
#include "engine/raster.h"
#include "gen/effects.h"
#include "gen/gen_state.h"
#include "gen/sprites.h"
#include "gen/texture_script.h"

namespace vantor {

alignas(64) uint32_t coil_texture_a[256 * 256];
alignas(64) uint32_t coil_texture_b[256 * 256];
alignas(64) uint32_t coil_backdrop[256 * 256];
CoilState coil;
Face coil_triangles[COIL_TRIANGLE_COUNT];
const int16_t coil_shake_cues[COIL_CUE_COUNT] = {
    0x630, 0x636, 0x650, 0x670, 0x676, 0x710, 0x730, 0x750, 0x770, 0x800, 0x820, 0x826,
    0x840, 0x860, 0x866, 0x900, 0x920, 0x926, 0x940, 0x960, 0x966, 0x970, 0x976, 0x97C};

void prepare_coil_scene() {
    run_texture_script(script_6_2_a, coil_texture_a);
    run_texture_script(script_6_2_b, coil_texture_b);
    run_texture_script(script_6_2_c, coil_backdrop);
    build_coil_vertices();
    build_coil_triangles();
}

namespace {

// The y of each vertex never changes (the twist and the radius only move x and
// z): worked out on the first call, with the same expression.
int32_t coil_rest_y[COIL_POINT_COUNT];
bool coil_rest_ready = false;

} // namespace

// Each ring's angle, tube radius and helix angle and each column's angle are
// worked out once per ring and column rather than once per vertex: the same
// expressions, so the same values.
void build_coil_vertices_extended() {
    const long double radius = coil.radius;
    long double sin_b[COIL_AROUND], cos_b[COIL_AROUND];
    KEEP_LOOP
    for (int n = 0; n < COIL_AROUND; ++n) {
        const float b = static_cast<float>(n * static_cast<long double>(PI) * 0.25);
        sin_b[n] = std::sin(static_cast<long double>(b));
        cos_b[n] = std::cos(static_cast<long double>(b));
    }
    for (int m = 0; m < COIL_RINGS; ++m) {
        const float a = static_cast<float>(m * static_cast<long double>(PI) * 0.015625);
        const long double r = 30 * std::sin(static_cast<long double>(a)); // tube radius
        if (!coil_rest_ready) {
            for (int n = 0; n < COIL_AROUND; ++n)
                coil_rest_y[COIL_AROUND * m + n] = trunc_i32(static_cast<float>(
                    (r * sin_b[n] + (static_cast<long double>(a) - HALF_PI) / TWO_PI * 650) * 0.7));
        }
        const long double q = coil.twist * static_cast<long double>(a); // helix angle
        const long double sin_q = std::sin(q), cos_q = std::cos(q);
        // x = (r sin_q (1 + cos_b) + radius sin_q) 0.7, z the same with cos_q.
        const long double rs = r * sin_q, rc = r * cos_q;
        const long double qs = radius * sin_q, qc = radius * cos_q;
        for (int n = 0; n < COIL_AROUND; ++n) {
            const int i = COIL_AROUND * m + n;
            coil.texcoords[i] = {9 * n, 16 * m};
            const long double around = 1 + cos_b[n];
            coil.points[i] = {trunc_float_of_product_sum(rs, around, qs, 0.7), coil_rest_y[i],
                              trunc_float_of_product_sum(rc, around, qc, 0.7)};
        }
    }
    coil_rest_ready = true;
}

namespace {

// What the double way takes from the ring and the column alone, worked out
// once from the long double values: the tube radius and 1 + cos b.
float ring_angle[COIL_RINGS];
Bounded ring_radius[COIL_RINGS];
Bounded column_around[COIL_AROUND];
bool coil_near_ready = false;

// Ring m's points as the long double way has them.
void coil_ring_extended(int m, long double radius) {
    const float a = ring_angle[m];
    const long double r = 30 * std::sin(static_cast<long double>(a));
    const long double q = coil.twist * static_cast<long double>(a);
    const long double sin_q = std::sin(q), cos_q = std::cos(q);
    const long double rs = r * sin_q, rc = r * cos_q;
    const long double qs = radius * sin_q, qc = radius * cos_q;
    KEEP_LOOP
    for (int n = 0; n < COIL_AROUND; ++n) {
        const float b = static_cast<float>(n * static_cast<long double>(PI) * 0.25);
        const long double around = 1 + std::cos(static_cast<long double>(b));
        const int i = COIL_AROUND * m + n;
        // The whole ring's, as the long double way writes them: after a
        // restart the texture coordinates are zero until written.
        coil.texcoords[i] = {9 * n, 16 * m};
        coil.points[i] = {trunc_float_of_product_sum<false>(rs, around, qs, 0.7), coil_rest_y[i],
                          trunc_float_of_product_sum<false>(rc, around, qc, 0.7)};
    }
}

} // namespace

// The same in double with bounds (core/bounded_double.h), the helix angle's sine and
// cosine included; a ring whose points the bounds leave open takes the long
// double way. The first call goes the long double way throughout and keeps
// what never changes.
void build_coil_vertices_checked() {
    if (!coil_near_ready) {
        build_coil_vertices_extended();
        KEEP_LOOP
        for (int m = 0; m < COIL_RINGS; ++m) {
            const float a = static_cast<float>(m * static_cast<long double>(PI) * 0.015625);
            ring_angle[m] = a;
            ring_radius[m] = rounded(30 * std::sin(static_cast<long double>(a)));
        }
        KEEP_LOOP
        for (int n = 0; n < COIL_AROUND; ++n) {
            const float b = static_cast<float>(n * static_cast<long double>(PI) * 0.25);
            column_around[n] = rounded(1 + std::cos(static_cast<long double>(b)));
        }
        coil_near_ready = true;
        return;
    }
    const Bounded radius = exact(coil.radius), twist = exact(coil.twist), k = exact(0.7);
    for (int m = 0; m < COIL_RINGS; ++m) {
        const Bounded q = twist * exact(ring_angle[m]);
        const Bounded sin_q = sine(q), cos_q = cosine(q);
        const Bounded rs = ring_radius[m] * sin_q, rc = ring_radius[m] * cos_q;
        const Bounded qs = radius * sin_q, qc = radius * cos_q;
        bool sure = true;
        for (int n = 0; n < COIL_AROUND && sure; ++n) {
            const int i = COIL_AROUND * m + n;
            coil.texcoords[i] = {9 * n, 16 * m};
            float x = 0.0f, z = 0.0f;
            sure = float_if_sure((rs * column_around[n] + qs) * k, x) &&
                   float_if_sure((rc * column_around[n] + qc) * k, z);
            if (sure) coil.points[i] = {trunc_i32_double(x), coil_rest_y[i], trunc_i32_double(z)};
        }
        if (!sure) coil_ring_extended(m, static_cast<long double>(coil.radius));
    }
}

void build_coil_vertices() {
    if constexpr (SOFTWARE_LONG_DOUBLE)
        build_coil_vertices_checked();
    else
        build_coil_vertices_extended();
}

template <bool Checked> int32_t coil_wave_y(float c) {
    if constexpr (Checked) {
        const Bounded s = exact(c) * exact(PI);
        int32_t y;
        if (trunc_if_sure(exact(20) * sine(s / exact(160)) * sine(s / exact(80)) + exact(100),
                       y))
            return y;
    }
    const long double s = static_cast<long double>(c) * PI;
    return trunc_i32(20 * std::sin(s / 160) * std::sin(s / 80) + 100);
}
template int32_t coil_wave_y<false>(float);
template int32_t coil_wave_y<true>(float);

void build_coil_triangles() {
    build_ring_triangles(coil_triangles, COIL_AROUND, COIL_RINGS);
}

void draw_coil() {
    transform_points(coil.points, engine.projected_points, timeline.angle_x, timeline.angle_y,
                     timeline.angle_z, COIL_POINT_COUNT, 1.0f, 2.0f);
    sort_faces(coil_triangles, COIL_TRIANGLE_COUNT, engine.projected_points, engine.sort_items,
               engine.sort_scratch);
    for (int j = 0; j < COIL_TRIANGLE_COUNT; ++j) {
        const int32_t t = engine.sort_scratch[j].id;
        const Face& f = coil_triangles[t];
        set_current_face(f);
        set_triangle_positions(engine.projected_points);
        const int32_t corners[3] = {f.a, f.b, f.c};
        for (int k = 0; k < 3; ++k) {
            engine.tex_triangle[k].u = coil.texcoords[corners[k]].u;
            engine.tex_triangle[k].v = coil.texcoords[corners[k]].v;
        }
        const int32_t turn = screen_winding(engine.tex_triangle);
        if (turn > 0) continue;
        // Bit 4 of the triangle number is the parity of its ring: alternate bands.
        draw_textured_triangle((t & 16) ? coil_texture_a : coil_texture_b, 0);
    }
}

int32_t coil_glow_size(float phase) {
    return trunc_i32(20 + 6 * std::sin(phase * static_cast<long double>(PI) / 20));
}

int32_t coil_backdrop_margin(float phase) {
    return trunc_i32(60 + 40 * std::sin(phase * static_cast<long double>(PI) / 30));
}

void coil_radius_step(uint16_t pos) {
    // Once per frame, whatever the frame's length.
    if ((pos & 63) >= 32) {
        if (coil.radius < 45.0f) coil.radius = coil.radius + 2.0f;
    } else {
        if (coil.radius > 24.0f) coil.radius = coil.radius - 2.0f;
    }
}

void coil_shake_cue(uint16_t pos, int& next_cue) {
    if (next_cue >= 0 &&
        next_cue<COIL_CUE_COUNT&& static_cast<int32_t>(pos)> coil_shake_cues[next_cue]) {
        timing.shake_level = timing.shake_level + 25.0f;
        ++next_cue;
    }
}

void draw_coil_thumbnail() {
    constexpr uint32_t frame_colour = 0xAFAFAFAF;
    uint32_t* fb = frame.buffer;
    for (int x = 237; x <= 318; ++x) {
        fb[148 * 320 + x] = frame_colour;
        fb[198 * 320 + x] = frame_colour;
    }
    for (int y = 149; y <= 197; ++y) {
        fb[y * 320 + 237] = frame_colour;
        fb[y * 320 + 318] = frame_colour;
    }
    // The source rows 0..144 lie above the thumbnail, so the copy reads no
    // pixel it has written.
    for (int r = 0; r < 49; ++r)
        for (int q = 0; q < 80; ++q) fb[(149 + r) * 320 + 238 + q] = fb[3 * r * 320 + 4 * q];
}

void run_coil_scene(const ShowStep& step) {
    timing.shake_level = 4.0f;
    enter_step(step);
    const float start = static_cast<float>(clock_ticks());
    // The wave starts at the previous frame's clock and the pulse follows the
    // phase the previous wave ended on.
    int32_t wave_offset = 0;
    float wave_phase = 0.0f;
    float pulse_phase = 0.0f;
    int next_cue = 0;
    for (;;) {
        const float e = static_cast<float>(scene_elapsed(start, 45.0, 0.0));
        if (static_cast<int32_t>(music_position()) > step.end) return;
        timeline.angle_x = static_cast<float>(2.0 * e);
        timeline.angle_z = static_cast<float>(0.7 * static_cast<long double>(e));
        timeline.scene_time = static_cast<float>(0.5 * e);

        const int32_t glow = coil_glow_size(pulse_phase);
        const int32_t margin = coil_backdrop_margin(pulse_phase);
        draw_scaled_image(-margin, -margin, 256, 256, 320 + 2 * margin, 200 + 2 * margin, 0, 1,
                          coil_backdrop);

        float c = wave_phase;
        for (int32_t x = wave_offset; x < wave_offset + 650; x += 10) {
            const int32_t y = coil_wave_y(c);
            draw_glow_sprite(x, y, static_cast<int16_t>(glow), 0, 0, 0, flare_sprite);
            c = c + 10.0f;
        }
        wave_offset = wave_offset <= -320 ? 0 : wave_offset - 2;
        pulse_phase = c;
        wave_phase = e;

        const uint16_t pos = music_position();
        coil_radius_step(pos);
        coil_shake_cue(pos, next_cue);
        if (timing.shake_level > 1.0f) timing.shake_level = timing.shake_level - 1.0f;

        coil.twist = static_cast<float>(
            std::sin(timeline.scene_time * static_cast<long double>(PI) / 60) + 7.0);
        build_coil_vertices();
        draw_coil();
        draw_coil_thumbnail();

        jitter_lines(frame.buffer);
        if (timing.fade_level != 0) fade_frame(timing.fade_level, gen.jitter_image, 1280);
        present_frame(gen.jitter_image, 1280);
    }
}

} // namespace vantor
