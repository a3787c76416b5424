#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>

#include "core/frame.h"
#include "gen/effects.h"
#include "gen/gen_state.h"
#include "gen/sprites.h"
#include "gen/texture_region.h"
#include "gen/texture_script.h"

namespace vantor {
namespace {

uint32_t destination[65536];

struct Script {
    const int16_t* words;
    int length;
};
#define S(s)                                                                                       \
    Script {                                                                                       \
        s, static_cast<int>(std::size(s))                                                          \
    }
const Script scripts_in_order[18] = {
    S(script_6_5),   S(script_6_7),    S(script_6_8_a),  S(script_6_8_b), S(script_6_4_a),
    S(script_6_4_b), S(script_6_10_a), S(script_6_10_b), S(script_6_3_a), S(script_6_3_b),
    S(script_6_9),   S(script_6_11_a), S(script_6_11_b), S(script_6_2_a), S(script_6_2_b),
    S(script_6_2_c), S(script_6_12_a), S(script_6_12_b),
};
#undef S

// One scene script, from the scratch area its predecessors leave.
void BM_TextureScript(benchmark::State& state, int index) {
    build_disc_sprite();
    std::memset(gen.texture_region, 0, sizeof gen.texture_region);
    for (int k = 0; k < index; ++k)
        run_texture_script(scripts_in_order[k].words, scripts_in_order[k].length, destination);
    static uint32_t scratch[260 * 260];
    std::memcpy(scratch, texture_scratch, sizeof scratch);
    const Script& script = scripts_in_order[index];
    for (auto _ : state) {
        std::memcpy(texture_scratch, scratch, sizeof scratch);
        run_texture_script(script.words, script.length, destination);
        benchmark::DoNotOptimize(destination);
    }
}
BENCHMARK_CAPTURE(BM_TextureScript, script_6_5, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextureScript, script_6_7, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextureScript, script_6_8_a, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextureScript, script_6_8_b, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextureScript, script_6_4_a, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextureScript, script_6_4_b, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextureScript, script_6_10_a, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextureScript, script_6_10_b, 7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextureScript, script_6_3_a, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextureScript, script_6_3_b, 9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextureScript, script_6_9, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextureScript, script_6_11_a, 11)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextureScript, script_6_11_b, 12)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextureScript, script_6_2_a, 13)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextureScript, script_6_2_b, 14)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextureScript, script_6_2_c, 15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextureScript, script_6_12_a, 16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextureScript, script_6_12_b, 17)->Unit(benchmark::kMillisecond);

// All 18 in the precalculation's order, from a scratch area as at start-up.
void BM_AllSceneTextures(benchmark::State& state) {
    build_disc_sprite();
    for (auto _ : state) {
        std::memset(gen.texture_region, 0, sizeof gen.texture_region);
        for (const Script& script : scripts_in_order)
            run_texture_script(script.words, script.length, destination);
        benchmark::DoNotOptimize(destination);
    }
}
BENCHMARK(BM_AllSceneTextures)->Unit(benchmark::kMillisecond);

// The per-frame effects.
void BM_BlurImage(benchmark::State& state) {
    static uint32_t image[SCREEN_PIXELS];
    for (int i = 0; i < SCREEN_PIXELS; ++i) image[i] = static_cast<uint32_t>(i * 2654435761u);
    for (auto _ : state) {
        blur_image(image);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_BlurImage);

void BM_GlowSprite(benchmark::State& state) {
    build_flare_sprite();
    std::memset(frame.buffer, 0, sizeof frame.buffer);
    for (auto _ : state) {
        draw_glow_sprite(160, 100, static_cast<int16_t>(state.range(0)), 0, 1, 2, flare_sprite);
        benchmark::DoNotOptimize(frame.buffer);
    }
}
BENCHMARK(BM_GlowSprite)->Arg(25)->Arg(128);

void BM_ScaledBackdrop(benchmark::State& state) {
    static uint32_t texture[65536];
    for (int i = 0; i < 65536; ++i) texture[i] = static_cast<uint32_t>(i) | 1;
    for (auto _ : state) {
        draw_scaled_image(-20, -20, 256, 256, 360, 240, 0, 1, texture);
        benchmark::DoNotOptimize(frame.buffer);
    }
}
BENCHMARK(BM_ScaledBackdrop);

} // namespace
} // namespace vantor
