// The sound through SDL's audio drivers, for when no sound server runs or
// SDL_AUDIODRIVER asks for another driver. SDL does not say how far its device
// has played: the frame heard is estimated from when the callback last ran and
// the one buffer a sound card holds ahead of the block being filled.
#include <SDL.h>

#include <cstring>

#include "platform/live/live_sound_output.h"

namespace vantor {

namespace {

SDL_AudioDeviceID device = 0;
bool audio_subsystem = false;
SDL_AudioSpec wanted{};
SoundFill fill = nullptr;
int frame_bytes = 4;
uint32_t device_buffer_frames = 0; // one buffer of the device, in frames
// What the last callback said: the song's frames the device took before its
// block, and the frames in its block.
OutputReport said;
uint64_t frames_taken = 0; // the song's frames the callback has given

void audio_callback(void*, Uint8* stream, int length) {
    const uint32_t frames = static_cast<uint32_t>(length / frame_bytes);
    said.write(frames_taken, frames);
    if (fill(reinterpret_cast<int16_t*>(stream), frames)) frames_taken += frames;
}

SDL_AudioDeviceID open_device() {
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device takes, so the
    // callback always renders at the rate and channel count asked for.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &have, 0);
    if (id == 0) return 0;
    // A sound card plays a buffer after the one being filled; the file and
    // null drivers take each block as it is filled, with nothing queued ahead.
    const char* driver = SDL_GetCurrentAudioDriver();
    const bool queued =
        !driver || (std::strcmp(driver, "disk") != 0 && std::strcmp(driver, "dummy") != 0);
    device_buffer_frames = queued ? have.samples : 0;
    return id;
}

} // namespace

bool sdl_open(int rate, int channels, SoundFill fill_function) {
    if (!audio_subsystem) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        audio_subsystem = true;
    }
    fill = fill_function;
    frame_bytes = 2 * channels;
    wanted = SDL_AudioSpec{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = 1024;
    wanted.callback = audio_callback;
    const SDL_AudioDeviceID fresh = open_device();
    if (fresh == 0) {
        if (device == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            audio_subsystem = false;
        }
        return false;
    }
    // A device opened before has stopped calling back for good; closing it
    // joins its thread.
    if (device != 0) SDL_CloseAudioDevice(device);
    device = fresh;
    said.count = 0;
    frames_taken = 0;
    return true;
}

void sdl_start() {
    SDL_PauseAudioDevice(device, 0);
}

bool sdl_failed() {
    return SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED;
}

// The last callback's block starts once the buffer ahead of it has played, and
// frames follow at the output rate.
bool sdl_frames_heard(int rate, int64_t* frames) {
    uint64_t since = 0, taken = 0, block = 0;
    if (!said.read(rate, &since, &taken, &block)) return false;
    // A device that is late with its next callback has not got further than
    // the block it was given.
    if (since > block) since = block;
    *frames = static_cast<int64_t>(taken + since) - static_cast<int64_t>(device_buffer_frames);
    return true;
}

void sdl_close() {
    if (device != 0) {
        // Closing waits for a running callback: nothing is filled after it.
        SDL_CloseAudioDevice(device);
        device = 0;
    }
    if (audio_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_subsystem = false;
}

} // namespace vantor
