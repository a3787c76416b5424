#include "tools/capture/wav.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vantor {

namespace {

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

void header(uint8_t* h, int rate, int channels, uint64_t frames) {
    const uint64_t data = frames * channels * 2;
    const uint32_t data32 =
        data > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(data);
    const uint8_t tags[] = "RIFF    WAVEfmt ";
    for (int i = 0; i < 16; ++i) h[i] = tags[i];
    put32(h + 4, 36 + data32);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, channels);
    put32(h + 24, rate);
    put32(h + 28, rate * channels * 2);
    put16(h + 32, channels * 2);
    put16(h + 34, 16);
    h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
    put32(h + 40, data32);
}

uint8_t head[44];

} // namespace

bool wav_open(WavWriter* w, const char* path, int rate, int channels) {
    *w = WavWriter{};
    w->rate = rate;
    w->channels = channels;
    // Never truncated: the file is our new temporary one, or a device or pipe
    // written as it is.
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    w->file = fdopen(fd, "wb");
    if (!w->file) {
        close(fd);
        return false;
    }
    // A pipe cannot take the sizes at the end: its header says "as long as
    // the data goes on", the largest sizes the fields hold.
    w->seekable = lseek(fd, 0, SEEK_CUR) >= 0;
    header(head, rate, channels, w->seekable ? 0 : UINT64_MAX / 4);
    if (std::fwrite(head, 1, sizeof head, w->file) != sizeof head) return false;
    return true;
}

bool wav_write(WavWriter* w, const int16_t* samples, uint32_t frames) {
    // Little-endian samples, as the machine holds them.
    const size_t n = static_cast<size_t>(frames) * w->channels;
    if (std::fwrite(samples, sizeof(int16_t), n, w->file) != n) return false;
    w->frames += frames;
    return true;
}

bool wav_finish(WavWriter* w) {
    header(head, w->rate, w->channels, w->frames);
    bool ok = std::fflush(w->file) == 0;
    if (ok && w->seekable)
        ok = std::fseek(w->file, 0, SEEK_SET) == 0 &&
             std::fwrite(head, 1, sizeof head, w->file) == sizeof head;
    const int saved = errno;
    ok = (std::fclose(w->file) == 0) && ok;
    if (!ok && errno == 0) errno = saved;
    w->file = nullptr;
    return ok;
}

void wav_abandon(WavWriter* w) {
    if (w->file) std::fclose(w->file);
    w->file = nullptr;
}

} // namespace vantor
