#include <benchmark/benchmark.h>

#include <cmath>

#include "core/frame.h"
#include "core/numeric.h"
#include "core/timeline.h"
#include "engine/engine_state.h"
#include "engine/mesh.h"
#include "engine/raster.h"
#include "engine/transform.h"

namespace vantor {
namespace {

alignas(64) uint32_t bench_texture[TEXTURE_TEXELS];
alignas(64) uint32_t bench_second[TEXTURE_TEXELS];

void prepare() {
    reset_timeline_state();
    build_shade_table();
    vantor::srand(7);
    for (uint32_t& t : bench_texture) t = static_cast<uint32_t>(vantor::rand()) * 0x1234567u;
    for (uint32_t& t : bench_second) t = static_cast<uint32_t>(vantor::rand()) * 0x7654321u;
}

// A right triangle with legs of size pixels (about size^2 / 2 pixels), the
// texture stretched over it at about one texel per pixel.
template <class Set> void corners(int size, Set set) {
    const int x = 160 - size / 2, y = 100 - size / 2;
    set(0, x, y, 0, 0);
    set(1, x + size, y + size / 3, size, 0);
    set(2, x + size / 4, y + size, 0, size);
}

// Triangles per second as items, and the pixels they fill.
void report(benchmark::State& state, int size) {
    static uint32_t white[TEXTURE_TEXELS];
    for (uint32_t& t : white) t = 0x00FFFFFFu;
    clear_image(frame.buffer);
    corners(size, [](int k, int x, int y, int u, int v) { engine.tex_triangle[k] = {x, y, u, v}; });
    draw_textured_triangle(white, 0);
    int pixels = 0;
    for (const uint32_t p : frame.buffer) pixels += p != 0;
    state.SetItemsProcessed(state.iterations());
    state.counters["pixels"] = pixels;
    state.counters["pixels/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * pixels, benchmark::Counter::kIsRate);
}

void BM_TexturedTriangle(benchmark::State& state) {
    prepare();
    const int size = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    for (auto _ : state) {
        corners(size, [](int k, int x, int y, int u, int v) {
            engine.tex_triangle[k] = {x, y, u, v};
        });
        draw_textured_triangle(bench_texture, mode);
        benchmark::ClobberMemory();
    }
    report(state, size);
}
BENCHMARK(BM_TexturedTriangle)->ArgsProduct({{16, 48, 120}, {0, 1, 2}});

void BM_DualTexturedTriangle(benchmark::State& state) {
    prepare();
    const int size = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    for (auto _ : state) {
        corners(size, [](int k, int x, int y, int u, int v) {
            engine.dual_tex_triangle[k] = {x, y, u, v, v, u};
        });
        draw_dual_textured_triangle(bench_texture, bench_second, mode);
        benchmark::ClobberMemory();
    }
    report(state, size);
}
BENCHMARK(BM_DualTexturedTriangle)->ArgsProduct({{16, 48, 120}, {0, 1}});

void BM_ShadedTriangle(benchmark::State& state) {
    prepare();
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        corners(size, [](int k, int x, int y, int u, int v) {
            engine.shaded_triangle[k] = {x, y, u, v, 40 + 80 * k};
        });
        draw_shaded_triangle(bench_texture);
        benchmark::ClobberMemory();
    }
    report(state, size);
}
BENCHMARK(BM_ShadedTriangle)->Arg(16)->Arg(48)->Arg(120);

// A torus-like ring mesh of 40 rings of 25 points: 1000 points, 2000 faces,
// transformed, keyed and sorted as a scene's drawer does each frame.
void BM_TransformAndSort1000(benchmark::State& state) {
    prepare();
    static Vec3i points[1000];
    static Face faces[2000];
    const int n = 25, rings = 40;
    for (int j = 0; j < rings; ++j) {
        for (int i = 0; i < n; ++i) {
            const double a = TWO_PI * j / rings, b = TWO_PI * i / n;
            const double r = 120 + 40 * std::cos(b);
            points[n * j + i] = {static_cast<int32_t>(r * std::cos(a)),
                                 static_cast<int32_t>(40 * std::sin(b)),
                                 static_cast<int32_t>(r * std::sin(a))};
            const int k = n * j + i, i1 = (i + 1) % n, j1 = (j + 1) % rings;
            faces[2 * k] = {k, n * j1 + i, n * j1 + i1};
            faces[2 * k + 1] = {n * j1 + i1, n * j + i1, k};
        }
    }
    float angle = 0;
    for (auto _ : state) {
        angle += 1.0f;
        transform_points(points, engine.projected_points, angle, angle * 0.5f, angle * 0.25f, 1000,
                         1.0f, 1.0f);
        for (int f = 0; f < 2000; ++f) {
            engine.sort_items[f] = {
                f, face_depth_key(engine.projected_points, faces[f].a, faces[f].b, faces[f].c)};
        }
        depth_sort(engine.sort_items, engine.sort_scratch, 2000);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransformAndSort1000);

} // namespace
} // namespace vantor
