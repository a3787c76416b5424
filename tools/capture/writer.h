// The outputs are written on a thread of their own (the encoders add theirs),
// while the show, which only this process's main thread may run, renders the
// next frames. The writer takes the jobs strictly in order, so the files are
// the same byte for byte as when show and writer take turns on one thread
// (VANTOR_CAPTURE_THREADS=1).
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "tools/capture/outputs.h"

namespace vantor {

struct Writer {
    Outputs* outputs = nullptr;
    bool threaded = true;
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> jobs, spare;
    bool closing = false;
    std::atomic<bool> failed{false}; // error then says why; later jobs are dropped
    char error[600] = "";
};

// Starts writing into outputs: on a thread, unless VANTOR_CAPTURE_THREADS=1.
void writer_start(Writer* w, Outputs* outputs);
// A job to fill, with the buffers of an earlier one.
Job writer_take_job(Writer* w);
// Hands the job on; waits while the writer is too far behind.
void writer_submit(Writer* w, Job&& j);
// Waits until every job is written.
void writer_stop(Writer* w);

} // namespace vantor
