// A 16-bit PCM WAV file written as the sound arrives.
#pragma once
#include <cstdint>
#include <cstdio>

namespace vantor {

struct WavWriter {
    FILE* file = nullptr;
    int rate = 44100;
    int channels = 2;
    uint64_t frames = 0; // sample frames written
    bool seekable = true; // false for a pipe: the sizes cannot be written at the end
};

// False (errno set) when the file cannot be opened; an existing file is not
// truncated.
bool wav_open(WavWriter* w, const char* path, int rate, int channels);
bool wav_write(WavWriter* w, const int16_t* samples, uint32_t frames);
// Writes the final sizes and closes; false on any write error.
bool wav_finish(WavWriter* w);
// Closes without finishing (the caller removes the file).
void wav_abandon(WavWriter* w);

} // namespace vantor
