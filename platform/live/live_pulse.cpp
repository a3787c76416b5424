// The sound through a PulseAudio server (PulseAudio itself, or PipeWire's
// PulseAudio service) on a stream of the program's own rather than through
// SDL: the server says how far it has played, its buffering included, which
// SDL keeps to itself. Everything runs on a threaded main loop; its lock
// guards what the fill function shares with the main thread.
#include "platform/live/live_pulse.h"

#include <pulse/pulseaudio.h>

namespace vantor {

namespace {

pa_threaded_mainloop* loop = nullptr;
pa_context* context = nullptr;
pa_stream* stream = nullptr;
PulseFill fill = nullptr;
size_t frame_bytes = 4;

void on_context_state(pa_context*, void*) {
    pa_threaded_mainloop_signal(loop, 0);
}

void on_stream_state(pa_stream*, void*) {
    pa_threaded_mainloop_signal(loop, 0);
}

// The server asks for more: whole frames, as many as it asks for.
void on_write(pa_stream* s, size_t bytes, void*) {
    while (bytes >= frame_bytes) {
        void* data = nullptr;
        size_t n = bytes;
        if (pa_stream_begin_write(s, &data, &n) < 0 || !data) return;
        n -= n % frame_bytes;
        if (n == 0) {
            pa_stream_cancel_write(s);
            return;
        }
        fill(static_cast<int16_t*>(data), static_cast<uint32_t>(n / frame_bytes));
        if (pa_stream_write(s, data, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        bytes -= n;
    }
}

bool context_good() {
    return context && PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
}

bool stream_good() {
    return stream && PA_STREAM_IS_GOOD(pa_stream_get_state(stream));
}

// Disconnects and frees the stream and the connection (with the lock held).
void drop_connection() {
    if (stream) {
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
}

} // namespace

bool pulse_open(int rate, int channels, uint32_t buffer_frames, PulseFill fill_function) {
    if (!loop) {
        loop = pa_threaded_mainloop_new();
        if (!loop) return false;
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
            return false;
        }
    }
    pa_threaded_mainloop_lock(loop);
    drop_connection();
    fill = fill_function;
    frame_bytes = static_cast<size_t>(2 * channels);
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Vantor");
    bool ok = context != nullptr;
    if (ok) {
        pa_context_set_state_callback(context, on_context_state, nullptr);
        // Never starts a server: without one the program uses SDL's drivers.
        ok = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }
    while (ok && pa_context_get_state(context) != PA_CONTEXT_READY) {
        if (!context_good())
            ok = false;
        else
            pa_threaded_mainloop_wait(loop);
    }
    if (ok) {
        const pa_sample_spec spec{PA_SAMPLE_S16NE, static_cast<uint32_t>(rate),
                                  static_cast<uint8_t>(channels)};
        stream = pa_stream_new(context, "Vantor", &spec, nullptr);
        ok = stream != nullptr;
    }
    if (ok) {
        pa_stream_set_state_callback(stream, on_stream_state, nullptr);
        pa_stream_set_write_callback(stream, on_write, nullptr);
        const uint32_t target = buffer_frames * static_cast<uint32_t>(frame_bytes);
        pa_buffer_attr attr{static_cast<uint32_t>(-1), target, static_cast<uint32_t>(-1),
                            static_cast<uint32_t>(-1), static_cast<uint32_t>(-1)};
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                           PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
        ok = pa_stream_connect_playback(stream, nullptr, &attr, flags, nullptr, nullptr) >= 0;
    }
    while (ok && pa_stream_get_state(stream) != PA_STREAM_READY) {
        if (!stream_good() || !context_good())
            ok = false;
        else
            pa_threaded_mainloop_wait(loop);
    }
    if (!ok) drop_connection();
    pa_threaded_mainloop_unlock(loop);
    return ok;
}

void pulse_lock() {
    pa_threaded_mainloop_lock(loop);
}

void pulse_unlock() {
    pa_threaded_mainloop_unlock(loop);
}

void pulse_start() {
    pulse_lock();
    if (stream_good()) pa_operation_unref(pa_stream_cork(stream, 0, nullptr, nullptr));
    pulse_unlock();
}

bool pulse_failed() {
    return !stream_good() || !context_good();
}

bool pulse_frames_played(int rate, uint64_t* frames) {
    pa_usec_t played = 0;
    if (!stream_good() || pa_stream_get_time(stream, &played) < 0) return false;
    *frames = played * static_cast<uint64_t>(rate) / 1000000u;
    return true;
}

void pulse_close() {
    if (!loop) return;
    pa_threaded_mainloop_lock(loop);
    drop_connection();
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
}

} // namespace vantor
