// A video file with sound written through libavformat and libavcodec. Pictures
// carry their virtual time, so a frame held longer by a scene's wait for its
// start position stays on screen exactly as long as its sound.
#pragma once
#include <cstddef>
#include <cstdint>

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;
struct AVAudioFifo;

namespace vantor {

struct VideoSettings {
    const char* path = nullptr;
    int width = 320, height = 200;
    int fps = 60;     // of the virtual clock
    int rate = 44100; // of the sound given
    int channels = 2;
    bool lossless = false;
    bool fine_pixels = false; // single-pixel detail: chroma at full resolution
    const char* video_codec = nullptr;
    const char* audio_codec = nullptr;
    const char* pixel_format = nullptr;
    int crf = -1;
};

struct VideoWriter {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    int width = 0, height = 0, fps = 60, channels = 2;
    bool on_grid = false; // time base 1/fps: times rounded to whole frames
    int64_t last_pts = -1;
    int64_t sound_pts = 0;        // in samples of the encoder's rate
    int frame_size = 1024;        // samples per sound frame of the encoder
    AVAudioFifo* queue = nullptr; // converted sound not yet a whole encoder frame
    char description[200] = "";
    char error[200] = "";
};

// Opens the file and both encoders; false with a message when the container,
// an encoder or the file cannot be had.
bool video_open(VideoWriter* v, const VideoSettings& s);
// True once the file exists, even when opening failed later (to remove it).
bool video_file_created(const VideoWriter* v);
// pixels: 0x00RRGGBB; units: virtual time since the first frame.
bool video_picture(VideoWriter* v, const uint32_t* pixels, uint64_t units);
// Interleaved 16-bit samples at the settings' rate.
bool video_sound(VideoWriter* v, const int16_t* samples, uint32_t frames);
// Drains the encoders and writes the trailer.
bool video_finish(VideoWriter* v);
// Frees everything (after finishing or on failure; the caller removes the file).
void video_free(VideoWriter* v);

} // namespace vantor
