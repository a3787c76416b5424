#include "tools/capture/writer.h"

#include <cstdlib>
#include <cstring>

namespace vantor {

namespace {

constexpr size_t JOBS_AHEAD = 8; // pictures the show may render ahead of the writer

// After a failure the rest is only taken off the queue.
void write(Writer* w, const Job& j) {
    if (w->failed) return;
    if (!outputs_write(w->outputs, j, w->error, sizeof w->error)) w->failed = true;
}

void writer_loop(Writer* w) {
    std::unique_lock<std::mutex> hold(w->lock);
    for (;;) {
        w->changed.wait(hold, [w] { return w->closing || !w->jobs.empty(); });
        if (w->jobs.empty()) return;
        Job j = std::move(w->jobs.front());
        w->jobs.pop_front();
        w->changed.notify_all();
        hold.unlock();
        write(w, j);
        hold.lock();
        w->spare.push_back(std::move(j));
    }
}

} // namespace

void writer_start(Writer* w, Outputs* outputs) {
    w->outputs = outputs;
    const char* threads = std::getenv("VANTOR_CAPTURE_THREADS");
    w->threaded = !(threads && std::strcmp(threads, "1") == 0);
#ifdef __EMSCRIPTEN__
    // The WebAssembly build for node has no threads; turns give the same bytes.
    w->threaded = false;
#endif
    w->closing = false;
    w->failed = false;
    w->error[0] = 0;
    if (w->threaded) w->thread = std::thread(writer_loop, w);
}

Job writer_take_job(Writer* w) {
    std::lock_guard<std::mutex> hold(w->lock);
    Job j;
    if (!w->spare.empty()) {
        j = std::move(w->spare.back());
        w->spare.pop_back();
    }
    j.sound_frames = 0;
    j.has_picture = false;
    return j;
}

void writer_submit(Writer* w, Job&& j) {
    if (!w->threaded) {
        write(w, j);
        std::lock_guard<std::mutex> hold(w->lock);
        w->spare.push_back(std::move(j));
        return;
    }
    std::unique_lock<std::mutex> hold(w->lock);
    w->changed.wait(hold, [w] { return w->jobs.size() < JOBS_AHEAD; });
    w->jobs.push_back(std::move(j));
    w->changed.notify_all();
}

void writer_stop(Writer* w) {
    if (!w->thread.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(w->lock);
        w->closing = true;
        w->changed.notify_all();
    }
    w->thread.join();
}

} // namespace vantor
