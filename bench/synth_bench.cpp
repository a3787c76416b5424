#include <benchmark/benchmark.h>

#include "music/song.h"
#include "music/synth.h"

namespace vantor {
namespace {

// The whole start-up synthesis: 22 slots, their after-effects, the kick drum
// and the delta coding into the song image.
void BM_SynthesizeSamples(benchmark::State& state) {
    for (auto _ : state) {
        synthesize_samples();
        benchmark::DoNotOptimize(song_image[sample_data_offsets[0]]);
    }
}
BENCHMARK(BM_SynthesizeSamples)->Unit(benchmark::kMillisecond);

void BM_RenderKick(benchmark::State& state) {
    for (auto _ : state) {
        render_kick();
        benchmark::DoNotOptimize(song_image[sample_data_offsets[KICK_SLOT]]);
    }
    state.SetItemsProcessed(state.iterations() * KICK_SAMPLES);
}
BENCHMARK(BM_RenderKick)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vantor
