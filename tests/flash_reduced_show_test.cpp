// The reduced show under the study keys: after a jump, a pause and frames
// back and forth, the pictures are the ones the reducer shows playing the
// show through. The reducer's history is part of the show's state, so the
// jumps' starts carry it, and a step built unseen feeds it every picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/control.h"
#include "core/flash_reducer.h"
#include "core/frame.h"
#include "core/settings.h"
#include "core/timeline.h"
#include "platform/offline/offline.h"
#include "platform/platform.h"
#include "scenes/show.h"

namespace vantor {
namespace {

// 60 frames a second: the first rate at which the reducer changes pictures
// of step 3 (the white flashes on the beat, at 1:21).
constexpr int FPS = 60;
constexpr int LAST_STEP = 4;

struct Shown {
    int step;
    uint64_t hash;
    bool changed; // by the reducer
};

struct ReducedRun {
    std::vector<Shown> frames;
    int jump_from = 0, jump_to = 0; // at the first frame of jump_from
    uint32_t changed_before = 0;
    // The reducer as step 3 was entered.
    std::unique_ptr<FlashReducerState> at_step_3 = std::make_unique<FlashReducerState>();
};

void record(const OfflineFrame& f, void* user) {
    static uint32_t picture[SCREEN_PIXELS];
    ReducedRun& run = *static_cast<ReducedRun*>(user);
    offline_frame_picture(f, picture);
    const int step = timeline.current_step;
    run.frames.push_back({step, picture_hash(picture), flash_reducer.changed != run.changed_before});
    run.changed_before = flash_reducer.changed;
    if (step == run.jump_from && control.step_frame == 1) control.jump_to = run.jump_to;
    if (step == 3 && control.step_frame == 1) *run.at_step_3 = flash_reducer;
    if (step == LAST_STEP) offline_queue_event(f.number + 1, OfflineEvent::escape);
}

ReducedRun run_reduced(int jump_from, int jump_to, void (*queue)() = nullptr) {
    ReducedRun run;
    run.jump_from = jump_from;
    run.jump_to = jump_to;
    Settings settings;
    settings.reduce_flashing = 1;
    offline_start_run(FPS, settings);
    if (queue) queue();
    offline_set_sink(record, &run);
    EXPECT_EQ(run_start_up(), 1);
    run_demo();
    offline_set_sink(nullptr, nullptr);
    return run;
}

size_t first_of(const ReducedRun& run, int step) {
    size_t k = 0;
    while (k < run.frames.size() && run.frames[k].step != step) ++k;
    return k;
}

// Where the run that jumps to step 3 pauses (a presented frame's number).
uint64_t pause_at = 0;
void queue_steps() {
    for (ShowCommand c : {ShowCommand::toggle_pause, ShowCommand::frame_back, ShowCommand::frame_back,
                          ShowCommand::frame_forward, ShowCommand::frame_forward,
                          ShowCommand::frame_forward, ShowCommand::toggle_pause})
        offline_queue_command(pause_at, c);
}

TEST(FlashReducedShow, StudyKeysShowTheReducedShowsOwnPictures) {
    const ReducedRun whole = run_reduced(0, 0);
    const size_t step3 = first_of(whole, 3);
    size_t changed = step3;
    while (changed < whole.frames.size() && !whole.frames[changed].changed) ++changed;
    ASSERT_LT(changed, first_of(whole, LAST_STEP)) << "the reducer changes pictures of step 3";

    // From the first frame to step 3, its start built unseen on the timeline
    // with the reducer fed every picture of steps 1 and 2 on the way: the
    // reducer enters step 3 as the show played through left it. Then paused
    // just after the first picture the reducer changes: two frames back,
    // which replay step 3 unseen from its start, three forward, then on.
    // Presented frames: the start-up's black one, step 1's first, then step 3.
    pause_at = 2 + (changed + 1 - step3);
    const ReducedRun jumped = run_reduced(1, 3, queue_steps);
    EXPECT_TRUE(*jumped.at_step_3 == *whole.at_step_3);
    std::vector<size_t> expected; // frames of the whole show, from step 3's first
    for (size_t k = step3; k <= changed + 1; ++k) expected.push_back(k);
    for (size_t k : {changed, changed - 1, changed, changed + 1, changed + 2}) expected.push_back(k);
    for (size_t k = changed + 3; k < whole.frames.size(); ++k) expected.push_back(k);
    ASSERT_EQ(jumped.frames.size(), 2 + expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        ASSERT_EQ(jumped.frames[2 + k].hash, whole.frames[expected[k]].hash)
            << "presented frame " << 2 + k << ", the whole show's " << expected[k];
}

} // namespace
} // namespace vantor
