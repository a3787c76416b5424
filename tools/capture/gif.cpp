#include "tools/capture/gif.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
}

namespace vantor {

namespace {

// 255 entries for colours and one transparent: the encoder marks what did not
// change since the last picture with it (smaller files), and where the palette
// has no such entry newer encoders take one of the colours for it, which then
// shows wrong. No dithering: with a palette made for the picture the nearest
// colour is close, and error diffusion would speckle the flat areas of the
// pixel art (lower PSNR, and larger files, as noise compresses badly).
constexpr char GRAPH[] = "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=1[p];"
                         "[b][p]paletteuse=new=1:dither=none";

bool open_graph(GifPalette* g, int width, int height) {
    g->graph = avfilter_graph_alloc();
    g->in = av_frame_alloc();
    g->out = av_frame_alloc();
    if (!g->graph || !g->in || !g->out) return false;
    // The filters' own threads would make the palette depend on the machine.
    g->graph->nb_threads = 1;
    char args[200];
    std::snprintf(args, sizeof args,
                  "video_size=%dx%d:pix_fmt=bgr0:time_base=1/100:pixel_aspect=1/1", width, height);
    if (avfilter_graph_create_filter(&g->source, avfilter_get_by_name("buffer"), "in", args,
                                     nullptr, g->graph) < 0 ||
        avfilter_graph_create_filter(&g->sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, g->graph) < 0)
        return false;
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    bool ok = outputs && inputs;
    if (ok) {
        outputs->name = av_strdup("in");
        outputs->filter_ctx = g->source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = g->sink;
        ok = avfilter_graph_parse_ptr(g->graph, GRAPH, &inputs, &outputs, nullptr) >= 0 &&
             avfilter_graph_config(g->graph, nullptr) >= 0;
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    g->width = width;
    g->height = height;
    return ok;
}

} // namespace

bool gif_palette_apply(GifPalette* g, const uint32_t* pixels, int width, int height, int* code) {
    *code = AVERROR(ENOMEM);
    if (!g->graph && !open_graph(g, width, height)) return false;
    *code = AVERROR(EINVAL);
    if (width != g->width || height != g->height) return false;
    av_frame_unref(g->in);
    g->in->format = AV_PIX_FMT_BGR0;
    g->in->width = width;
    g->in->height = height;
    int r = av_frame_get_buffer(g->in, 0);
    if (r < 0) return *code = r, false;
    for (int y = 0; y < height; ++y)
        std::memcpy(g->in->data[0] + static_cast<long>(y) * g->in->linesize[0],
                    pixels + static_cast<long>(y) * width, static_cast<size_t>(width) * 4);
    g->in->pts = g->pts++;
    r = av_buffersrc_add_frame_flags(g->source, g->in, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (r < 0) return *code = r, false;
    av_frame_unref(g->out);
    // Each picture has its own palette at its own time: it comes out at once.
    r = av_buffersink_get_frame(g->sink, g->out);
    if (r < 0) return *code = r, false;
    return true;
}

void gif_palette_free(GifPalette* g) {
    avfilter_graph_free(&g->graph);
    av_frame_free(&g->in);
    av_frame_free(&g->out);
    *g = GifPalette{};
}

} // namespace vantor
