// vantor-stepcost: the frame cost of each timeline step in offline runs of the
// show at 60 fps, as the median over every frame of the step. Built natively
// and for node, so scripts/bench can set the WebAssembly build's costs against
// the native ones measured in the same run. The time between two presents of
// the same step is that frame's whole render work, the song's rendering up to
// its position included. Times are CPU time, so that other programs on a
// shared machine disturb them little: the thread's natively, node's process
// under WebAssembly (which has no clock of its own for it).
//   vantor-stepcost [RUNS]    prints "step frames ms_per_frame" per step
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/step_record.h"
#include "core/settings.h"
#include "platform/offline/offline.h"
#include "platform/platform.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
// clang-format off
EM_JS(double, cpu_ms, (), {
    const u = process.cpuUsage();
    return (u.user + u.system) / 1000;
});
// clang-format on
#else
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}
#endif

using namespace vantor;

int main(int argc, char** argv) {
    int runs = 1;
    if (argc > 2 || (argc == 2 && (std::strcmp(argv[1], "--help") == 0))) {
        std::fprintf(stderr, "usage: vantor-stepcost [RUNS]\n");
        return 2;
    }
    if (argc == 2) {
        char* end = nullptr;
        const long n = std::strtol(argv[1], &end, 10);
        if (!*argv[1] || *end || n < 1 || n > 100) {
            std::fprintf(stderr, "vantor-stepcost: RUNS must be a number from 1 to 100, not '%s'\n",
                         argv[1]);
            return 2;
        }
        runs = static_cast<int>(n);
    }
    StepFrames record(cpu_ms);
    auto record_present = [](const OfflineFrame&, void* user) {
        static_cast<StepFrames*>(user)->present();
    };
    for (int run = 0; run < runs; ++run) {
        offline_reset_run();
        reset_settings();
        offline_configure(60, 32);
        offline_set_sink(record_present, &record);
        run_start_up();
        record.start_run();
        run_demo();
        offline_set_sink(nullptr, nullptr);
        offline_reset_run();
    }
    for (int step = 1; step <= TIMELINE_STEP_COUNT; ++step)
        std::printf("%d %zu %.4f\n", step, record.frame[step].size(), median(record.frame[step]));
    return 0;
}
