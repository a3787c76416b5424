// The video writer's constant rate: which presented picture fills each slot
// when the virtual clock holds a picture longer than a frame, read back from
// the file.
#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "tools/capture/video.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

constexpr int W = 16, H = 16;
// Told apart after any of the encoders' colour reductions.
constexpr uint32_t COLOURS[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFF00};

struct Decoded {
    std::vector<int> pictures;      // index into COLOURS of each frame
    std::vector<int64_t> durations; // in the stream's time base
    AVRational time_base{0, 1};
};

int nearest(uint32_t rgb) {
    int best = 0, best_d = 1 << 30;
    for (int i = 0; i < 6; ++i) {
        int d = 0;
        for (int s = 0; s < 24; s += 8) {
            const int a = (rgb >> s) & 0xFF, b = (COLOURS[i] >> s) & 0xFF;
            d += (a - b) * (a - b);
        }
        if (d < best_d) best = i, best_d = d;
    }
    return best;
}

// A video file read back: every picture as 0x00RRGGBB at width x height,
// each packet's duration in the stream's time base.
struct ReadBack {
    std::vector<std::vector<uint32_t>> pictures;
    std::vector<int64_t> durations;
    AVRational time_base{0, 1};
};

ReadBack read_back(const std::string& path, int width, int height) {
    ReadBack out;
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) return out;
    const int index = avformat_find_stream_info(f, nullptr) < 0
                          ? -1
                          : av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&f);
        return out;
    }
    const AVStream* st = f->streams[index];
    out.time_base = st->time_base;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, st->codecpar);
    avcodec_open2(c, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto take = [&] {
        while (avcodec_receive_frame(c, frame) == 0) {
            std::vector<uint32_t> picture(static_cast<size_t>(width) * height);
            SwsContext* sws =
                sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format), width,
                               height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
            uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(picture.data())};
            const int stride[1] = {width * 4};
            sws_scale(sws, frame->data, frame->linesize, 0, height, dst, stride);
            sws_freeContext(sws);
            for (uint32_t& p : picture) p &= 0xFFFFFF;
            out.pictures.push_back(std::move(picture));
        }
    };
    while (av_read_frame(f, packet) >= 0) {
        if (packet->stream_index == index) {
            out.durations.push_back(packet->duration);
            if (avcodec_send_packet(c, packet) == 0) take();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(c, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    avformat_close_input(&f);
    return out;
}

Decoded decode(const std::string& path) {
    ReadBack r = read_back(path, W, H);
    Decoded out;
    out.durations = std::move(r.durations);
    out.time_base = r.time_base;
    for (const std::vector<uint32_t>& picture : r.pictures)
        out.pictures.push_back(nearest(picture[W * H / 2 + W / 2]));
    return out;
}

TEST(CaptureVideo, EachSlotHoldsThePictureOnScreenAtItsStart) {
    // Presented at these virtual times (64 units a frame at 60 fps); the third
    // picture is held while a scene waits 37 polls for its start.
    const uint64_t times[] = {0, 64, 128, 229, 293, 357};
    const uint64_t end = 421;
    struct Case {
        const char* file;
        const char* codec;
        std::vector<int> slots; // the picture in each slot
        int64_t delay;          // of every frame, in the stream's time base; 0: not checked
    };
    const Case cases[] = {
        // Slots every 64 units: 229 is first on screen at 256.
        {"cfr.mkv", "ffvhuff", {0, 1, 2, 2, 3, 4, 5}, 0},
        // 50 a second, every 76.8 units: 0, 76.8, 153.6, 230.4, 307.2, 384.
        {"cfr.gif", nullptr, {0, 1, 2, 3, 4, 5}, 2},
    };
    const fs::path dir =
        fs::path(testing::TempDir()) / ("vantor-video-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const Case& c : cases) {
        const std::string path = (dir / c.file).string();
        VideoSettings s;
        s.path = path.c_str();
        s.width = W;
        s.height = H;
        s.lossless = c.codec != nullptr;
        s.video_codec = c.codec;
        VideoWriter v;
        ASSERT_TRUE(video_open(&v, s)) << v.error;
        std::vector<uint32_t> picture(W * H);
        for (int i = 0; i < 6; ++i) {
            picture.assign(W * H, COLOURS[i]);
            ASSERT_TRUE(video_picture(&v, picture.data(), times[i])) << v.error;
        }
        ASSERT_TRUE(video_finish(&v, end)) << v.error;
        video_free(&v);
        const Decoded d = decode(path);
        EXPECT_EQ(d.pictures, c.slots) << c.file;
        if (c.delay) {
            for (int64_t delay : d.durations) EXPECT_EQ(delay, c.delay) << c.file;
        }
    }
    fs::remove_all(dir);
}

std::vector<std::vector<uint32_t>> pictures_of(const std::string& path, int width, int height) {
    return read_back(path, width, height).pictures;
}

TEST(CaptureVideo, EachGifPictureGetsAPaletteOfItsOwnAndKeepsWholeBlocks) {
    // Two pictures of 255 colours each (a palette's entries but the
    // transparent one), none shared: a fixed palette, or one for both, could
    // not hold either exactly. Given small and enlarged twice, as the capture
    // hands them on.
    constexpr int SW = 32, SH = 16, SCALE = 2;
    std::vector<uint32_t> sources[2];
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < SW * SH; ++i) {
            const uint32_t n = static_cast<uint32_t>(i % 255);
            sources[k].push_back(k == 0 ? (n << 16) | ((255 - n) << 8) | 0x40
                                        : (0x80 << 16) | (n << 8) | (n ^ 0x5A));
        }
    const fs::path dir = fs::path(testing::TempDir()) / ("vantor-gif-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "v.gif").string();
    VideoSettings s;
    s.path = path.c_str();
    s.width = SW * SCALE;
    s.height = SH * SCALE;
    VideoWriter v;
    ASSERT_TRUE(video_open(&v, s)) << v.error;
    ASSERT_TRUE(video_takes_enlarged(&v, SCALE));
    for (int k = 0; k < 2; ++k)
        ASSERT_TRUE(video_picture_enlarged(&v, sources[k].data(), SW, SH, SCALE, k * 64u)) << v.error;
    ASSERT_TRUE(video_finish(&v, 128)) << v.error;
    video_free(&v);
    const auto decoded = pictures_of(path, s.width, s.height);
    ASSERT_GE(decoded.size(), 2u);
    // 50 slots a second over two 1/60 s frames: the first picture, then the second.
    const std::vector<uint32_t>* seen[2] = {&decoded.front(), &decoded.back()};
    const auto off = [](uint32_t a, uint32_t b) {
        int most = 0;
        for (int shift = 0; shift < 24; shift += 8)
            most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        return most;
    };
    for (int k = 0; k < 2; ++k) {
        int wrong = 0, split = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const uint32_t p = (*seen[k])[y * s.width + x];
                wrong += off(p, sources[k][(y / SCALE) * SW + x / SCALE]) > 0;
                split += p != (*seen[k])[(y / SCALE * SCALE) * s.width + x / SCALE * SCALE];
            }
        EXPECT_EQ(wrong, 0) << "picture " << k;
        EXPECT_EQ(split, 0) << "picture " << k << ": blocks not whole";
    }
    fs::remove_all(dir);
}

TEST(CaptureVideo, AGifPictureOfManyColoursComesNearAndAStillOneAddsNothing) {
    // A picture of 4096 colours (more than a table holds), then the same
    // again, then one pixel changed: the file shows the first as near as 255
    // colours chosen for it allow, and of the third draws that pixel alone
    // (the rest, shown in reduced colours, still differs from the picture).
    // A fourth of 200 colours comes out exact over what the reduced ones left.
    constexpr int SW = 64, SH = 64;
    std::vector<uint32_t> many(SW * SH);
    for (int i = 0; i < SW * SH; ++i)
        many[i] = static_cast<uint32_t>((i & 0xF) << 20 | ((i >> 4) & 0xF) << 12 | (i >> 8) << 4);
    std::vector<uint32_t> touched = many;
    touched[SW * 10 + 20] = 0xFFFFFF;
    std::vector<uint32_t> few(SW * SH);
    for (int i = 0; i < SW * SH; ++i) few[i] = many[i % 200];
    const fs::path dir = fs::path(testing::TempDir()) / ("vantor-gif2-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "m.gif").string();
    VideoSettings s;
    s.path = path.c_str();
    s.width = SW;
    s.height = SH;
    s.fps = 25;
    VideoWriter v;
    ASSERT_TRUE(video_open(&v, s)) << v.error;
    // 64 units a frame: one picture a slot at 25 a second.
    ASSERT_TRUE(video_picture(&v, many.data(), 0)) << v.error;
    ASSERT_TRUE(video_picture(&v, many.data(), 64)) << v.error;
    ASSERT_TRUE(video_picture(&v, touched.data(), 128)) << v.error;
    ASSERT_TRUE(video_picture(&v, few.data(), 192)) << v.error;
    ASSERT_TRUE(video_finish(&v, 256)) << v.error;
    EXPECT_EQ(v.gif.exact, 1u);
    EXPECT_EQ(v.gif.reduced, 2u);
    video_free(&v);
    const auto decoded = pictures_of(path, SW, SH);
    ASSERT_EQ(decoded.size(), 3u); // the still picture only lengthens the first
    int worst = 0;
    for (int i = 0; i < SW * SH; ++i) {
        int d = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = (decoded[0][i] >> shift) & 0xFF, b = (many[i] >> shift) & 0xFF;
            d = std::max(d, std::abs(a - b));
        }
        worst = std::max(worst, d);
    }
    // 16 levels in each channel, 16 apart: 255 boxes of the 4096 keep each
    // pixel within a step and a half of its colour.
    EXPECT_LE(worst, 24);
    EXPECT_EQ(decoded[1][SW * 10 + 20], 0xFFFFFFu);
    for (int i = 0; i < SW * SH; ++i) {
        if (i == SW * 10 + 20) continue;
        ASSERT_EQ(decoded[1][i], decoded[0][i]) << i;
    }
    EXPECT_EQ(decoded[2], few);
    fs::remove_all(dir);
}

} // namespace
} // namespace vantor
