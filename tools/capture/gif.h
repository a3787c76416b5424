// A palette of its own for every GIF picture, made from the picture's colours
// by libavfilter's palettegen and applied by its paletteuse, instead of one
// fixed palette for all.
#pragma once
#include <cstdint>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

namespace vantor {

struct GifPalette {
    AVFilterGraph* graph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    AVFrame* in = nullptr;
    AVFrame* out = nullptr;
    int width = 0, height = 0;
    int64_t pts = 0;
};

// pixels: width x height, 0x00RRGGBB. The result, a PAL8 picture of the same
// size, is g->out until the next call; false (with an AVERROR in *code) on failure.
bool gif_palette_apply(GifPalette* g, const uint32_t* pixels, int width, int height, int* code);
void gif_palette_free(GifPalette* g);

} // namespace vantor
