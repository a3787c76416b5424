// Step 10: a 33x17 grid facing the viewer ripples with a travelling sine wave;
// each vertex is lit by its own height through the shade table.
#include "scenes/wave.h"

#include <cmath>

#include "core/frame.h"
#include "core/numeric.h"
#include "core/sure_trunc.h"
#include "core/timeline.h"
#include "core/timing.h"
#include "engine/engine_state.h"
#include "engine/raster.h"
#include "gen/texture_script.h"

namespace vantor {

WaveState wave;
alignas(64) uint32_t wave_texture[256 * 256];

void build_wave_grid() {
    for (int r = 0; r <= 16; ++r)
        for (int c = 0; c <= 32; ++c)
            wave.grid_points[33 * r + c] = {20 * (c - 16), 24 * (r - 8), 0};
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 32; ++c) {
            const int cell = 32 * r + c;
            const int32_t tl = 33 * r + c, tr = tl + 1, bl = tl + 33, br = tl + 34;
            wave.grid_faces[2 * cell] = {tl, bl, br};
            wave.grid_faces[2 * cell + 1] = {br, tr, tl};
        }
    }
}

void prepare_wave_scene() {
    run_texture_script(script_6_9, wave_texture);
    build_wave_grid();
}

void update_wave_heights_extended() {
    const long double s = timeline.scene_time;
    const long double p = PI;
    for (int r = 0; r <= 16; ++r) {
        // The amplitude swings between 30 and 110 along the rows; rows 4 and 12,
        // where the cosine is zero, stay flat.
        const long double amplitude = std::sin((2 * r + s) * p * 0.015625) * 40.0 + 70.0;
        const long double across = std::cos(r * p * 0.125);
        for (int c = 0; c <= 32; ++c)
            wave.grid_points[33 * r + c].z =
                trunc_i32(amplitude * std::sin((c + s) * p * 0.0625) * across);
    }
}

namespace {

// One vertex's height at row r and column c, as the long double way has it.
int32_t wave_height(int r, int c, long double s) {
    const long double p = PI;
    const long double amplitude = std::sin((2 * r + s) * p * 0.015625) * 40.0 + 70.0;
    const long double across = std::cos(r * p * 0.125);
    return trunc_i32(amplitude * std::sin((c + s) * p * 0.0625) * across);
}

} // namespace

// The same in double with bounds (core/sure_trunc.h): the column's sine once per
// frame for all rows; a height the bounds leave open takes the long double way.
void update_wave_heights_checked() {
    const long double s = timeline.scene_time;
    const Near ns = exact(timeline.scene_time), p = exact(PI);
    Near along[33];
    for (int c = 0; c <= 32; ++c) along[c] = near_sin((exact(c) + ns) * p * exact(0.0625));
    for (int r = 0; r <= 16; ++r) {
        const Near amplitude =
            near_sin((exact(2 * r) + ns) * p * exact(0.015625)) * exact(40.0) + exact(70.0);
        const Near across = near_cos(exact(r) * p * exact(0.125));
        for (int c = 0; c <= 32; ++c) {
            int32_t z;
            if (!trunc_near(amplitude * along[c] * across, z)) z = wave_height(r, c, s);
            wave.grid_points[33 * r + c].z = z;
        }
    }
}

void update_wave_heights() {
    if constexpr (SOFTWARE_LONG_DOUBLE)
        update_wave_heights_checked();
    else
        update_wave_heights_extended();
}

void draw_grid(const uint32_t* texture) {
    transform_points(wave.grid_points, engine.projected_points, timeline.angle_x, timeline.angle_y,
                     timeline.angle_z, wave.grid_point_count, 1.0f, 1.0f);
    sort_faces(wave.grid_faces, wave.grid_face_count, engine.projected_points, engine.sort_items,
               engine.sort_scratch);
    for (int j = 0; j < wave.grid_face_count; ++j) {
        const Face& f = wave.grid_faces[engine.sort_scratch[j].id];
        const int32_t corners[3] = {f.a, f.b, f.c};
        for (int k = 0; k < 3; ++k) {
            const Vec3i& screen = engine.projected_points[corners[k]];
            const Vec3i& grid = wave.grid_points[corners[k]];
            const int32_t shade = grid.z + 128;
            engine.shaded_triangle[k] = {screen.x + 160, screen.y + 100, 2 * grid.x + 128,
                                         2 * grid.y + 128,
                                         shade < 0 ? 0 : (shade > 254 ? 254 : shade)};
        }
        draw_shaded_triangle(texture);
    }
}

void run_wave_scene(const ShowStep& step) {
    enter_step(step);
    const float start = static_cast<float>(clock_ticks());
    for (;;) {
        const long double t = scene_elapsed(start, 60.0, 0.0);
        if (static_cast<int32_t>(music_position()) > step.end) return;
        // The tilt follows the previous frame's time.
        const long double e = static_cast<long double>(timeline.scene_time2) * PI;
        timeline.angle_x = static_cast<float>(std::sin(e / 30.0) * 10.0);
        timeline.angle_y = static_cast<float>(std::sin(e / 24.0) * 10.0);
        timeline.angle_z = static_cast<float>(std::sin(e * 0.0625) * 12.0);
        timeline.scene_time = static_cast<float>(t * 0.4);
        timeline.scene_time2 = static_cast<float>(t * 0.2);
        update_wave_heights();
        clear_image(frame.buffer);
        draw_grid(wave_texture);
        standard_tail();
    }
}

} // namespace vantor
