// The four scenes of the first part of the show, run offline: their first
// frames, per-frame hashes of a short stretch of each, their frame cost, and
// (on request) pictures of each at a few moments.
#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/frame.h"
#include "core/settings.h"
#include "core/timeline.h"
#include "platform/offline/offline.h"
#include "platform/platform.h"
#include "tools/common/png.h"

namespace vantor {
namespace {

constexpr int kSteps[] = {1, 2, 3, 9}; // tunnel, coil, blob, pump
constexpr const char* kNames[] = {"tunnel", "coil", "blob", "pump"};
constexpr int kHashFrames = 6;
constexpr int kLastStep = 9;

struct Record {
    uint64_t hashes[15][kHashFrames] = {};
    int frames[15] = {};
    double seconds[15] = {}; // wall time between presented frames of a step
    bool tunnel_first_black = false, tunnel_second_lit = false;
    // Pictures on request: seconds into each scene to write, and where.
    const char* png_dir = nullptr;
    int fps = 10;
    std::chrono::steady_clock::time_point last;
    int last_step = -1;
    int stop_after_frames = 60; // enough pump frames to time it
};

int slot(int step) {
    for (int i = 0; i < 4; ++i)
        if (kSteps[i] == step) return i;
    return -1;
}

void record_frame(const OfflineFrame& frame, void* user) {
    auto& r = *static_cast<Record*>(user);
    const auto now = std::chrono::steady_clock::now();
    const int step = current_step;
    if (step == r.last_step) r.seconds[step] += std::chrono::duration<double>(now - r.last).count();
    static uint32_t picture[SCREEN_PIXELS], previous[SCREEN_PIXELS];
    static uint16_t previous_position = 0;
    const int previous_scene = r.last_step >= 0 ? slot(r.last_step) : -1;
    if (r.png_dir && step != r.last_step && previous_scene >= 0) {
        char path[512];
        std::snprintf(path, sizeof path, "%s/%s_last_%04X.png", r.png_dir, kNames[previous_scene],
                      previous_position);
        write_png(path, previous, SCREEN_W, SCREEN_H);
    }
    r.last_step = step;
    offline_frame_picture(frame, picture);
    const int n = r.frames[step]++;
    if (n < kHashFrames) r.hashes[step][n] = picture_hash(picture);
    if (step == 1 && n == 0) {
        r.tunnel_first_black = true;
        for (uint32_t p : picture) r.tunnel_first_black &= p == 0;
    }
    if (step == 1 && n == 1) {
        r.tunnel_second_lit = false;
        for (uint32_t p : picture) r.tunnel_second_lit |= p != 0;
    }
    const int scene = slot(step);
    if (r.png_dir && scene >= 0) {
        for (double at : {0.5, 4.0, 8.0, 12.0, 16.0, 25.0, 36.0, 38.0, 40.0}) {
            if (n == static_cast<int>(at * r.fps)) {
                char path[512];
                std::snprintf(path, sizeof path, "%s/%s_%04.1fs_%04X.png", r.png_dir, kNames[scene],
                              at, frame.position);
                write_png(path, picture, SCREEN_W, SCREEN_H);
            }
        }
    }
    std::memcpy(previous, picture, sizeof picture);
    previous_position = frame.position;
    if (step > kLastStep || (step == kLastStep && r.frames[step] >= r.stop_after_frames))
        offline_queue_event(frame.number + 1, OfflineEvent::escape);
    r.last = std::chrono::steady_clock::now();
}

void run_show(Record& record) {
    offline_reset_run();
    reset_settings();
    offline_configure(record.fps, 32);
    offline_set_sink(record_frame, &record);
    ASSERT_EQ(setup_display(), 1);
    record.last_step = -1;
    run_demo();
    offline_set_sink(nullptr, nullptr);
    offline_reset_run();
}

// Refresh after an intended change: run
//   vantor_tests --gtest_filter=SceneFrames.HashesOfTheFirstFrames
// and paste the table it prints on failure over this one.
constexpr uint64_t kExpected[4][kHashFrames] = {
    {0x5cd09c377eb3e383, 0x8ae71a592ad39ff7, 0xf3c81e0f7a593155, 0x973d9078ba982a27,
     0xa74cf8f16959b091, 0x50ebbea9be3da9b3},
    {0x8927538c3dcf8b83, 0x23c6c7fdd796a428, 0x81ffb711323ac0e4, 0x6673cfa11a9eae4c,
     0xa8eaed6bfb439f91, 0x7c1eede62fe9af7c},
    {0x8927538c3dcf8b83, 0xda21c18ef0c80d36, 0xb77cfc57b9a72776, 0x647bac111566b6fd,
     0xa20950889cbf3bfc, 0x22dce6fced5aa422},
    {0x8927538c3dcf8b83, 0x10b9c61a34bcf8d0, 0x90c3de11ccfbfa06, 0x85b4713588c32b63,
     0x063b1a9915a18127, 0xb52760bc08ae6fec},
};

class SceneFrames : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        record = new Record;
        run_show(*record);
    }
    static void TearDownTestSuite() {
        delete record;
        record = nullptr;
    }
    static Record* record;
};
Record* SceneFrames::record = nullptr;

TEST_F(SceneFrames, TunnelStartsBlackAndStarsShowOneFrameLater) {
    ASSERT_GT(record->frames[1], 1);
    EXPECT_TRUE(record->tunnel_first_black);
    EXPECT_TRUE(record->tunnel_second_lit);
}

TEST_F(SceneFrames, HashesOfTheFirstFrames) {
    std::string table;
    bool same = true;
    for (int i = 0; i < 4; ++i) {
        ASSERT_GE(record->frames[kSteps[i]], kHashFrames) << kNames[i];
        table += "    {";
        for (int n = 0; n < kHashFrames; ++n) {
            char text[32];
            std::snprintf(text, sizeof text, "0x%016" PRIx64 "%s", record->hashes[kSteps[i]][n],
                          n + 1 < kHashFrames ? ", " : "");
            table += text;
            same &= record->hashes[kSteps[i]][n] == kExpected[i][n];
        }
        table += "},\n";
    }
    EXPECT_TRUE(same) << "frame hashes at 10 fps changed; new table:\n" << table;
}

TEST_F(SceneFrames, FrameCost) {
    for (int i = 0; i < 4; ++i) {
        const int step = kSteps[i];
        const int frames = record->frames[step] - 1;
        ASSERT_GT(frames, 0);
        const double ms = record->seconds[step] * 1000.0 / frames;
        std::printf("[ cost     ] %-6s %.3f ms per frame over %d frames\n", kNames[i], ms, frames);
        RecordProperty(std::string(kNames[i]) + "_ms_per_frame", std::to_string(ms));
    }
}

// Pictures of each scene at 60 frames a second, written only when asked:
//   VANTOR_SCENE_PNG_DIR=/some/dir vantor_tests --gtest_filter=ScenePictures.*
TEST(ScenePictures, WrittenOnRequest) {
    const char* dir = std::getenv("VANTOR_SCENE_PNG_DIR");
    if (!dir) GTEST_SKIP() << "set VANTOR_SCENE_PNG_DIR to write scene pictures";
    Record r;
    r.png_dir = dir;
    r.fps = 60;
    r.stop_after_frames = 60 * 60; // through the whole scene
    run_show(r);
    for (int step : kSteps) EXPECT_GT(r.frames[step], 0);
}

} // namespace
} // namespace vantor
