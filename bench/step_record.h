// The frame cost of each timeline step over the real frames of offline runs,
// shared by the benchmarks and vantor-stepcost: the time between two presents
// of the same step is that frame's whole render work, the song's rendering up
// to its position included.
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/timeline.h"
#include "scenes/show.h"

namespace vantor {

struct StepFrames {
    explicit StepFrames(double (*clock)()) : clock(clock) {}

    // At every present. aside: work timed apart from the frames, such as a
    // reference measurement; the clock is read again after it and after the
    // bookkeeping, so that neither counts towards the next frame.
    template <class Aside> void present(Aside&& aside) {
        const double now = clock();
        const int step = timeline.current_step;
        if (step >= 1 && step <= TIMELINE_STEP_COUNT && step == last_step)
            frame[step].push_back(now - last);
        last_step = step;
        aside();
        last = clock();
    }
    void present() {
        present([] {});
    }
    // Before each run: its first present starts a frame of no step.
    void start_run() { last_step = -1; }

    std::vector<double> frame[TIMELINE_STEP_COUNT + 1]; // by step number, in the clock's unit
    double (*clock)();
    double last = 0.0;
    int last_step = -1;
};

inline double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    return v[mid];
}

} // namespace vantor
