// The files one capture run writes (video, WAV, PNG frames, stills): opened
// and checked before the show runs, each written beside its name, and renamed
// into place only when the whole run succeeds, else removed.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/offline/offline.h"
#include "tools/capture/options.h"
#include "tools/capture/outfile.h"
#include "tools/capture/picture.h"
#include "tools/capture/video.h"
#include "tools/capture/wav.h"

namespace vantor {

// What the show hands on for writing: the sound since the last job, then a
// presented picture before its enlargement.
struct Job {
    std::vector<int16_t> sound;
    uint32_t sound_frames = 0;
    bool has_picture = false;
    std::vector<uint32_t> source;
    int sw = 0, sh = 0;
    uint64_t units = 0; // since the first frame of the stretch
    uint64_t index = 0; // of the picture in the stretch
};

struct Outputs {
    const CaptureOptions* o = nullptr;
    int clock_fps = 60; // of the virtual clock
    PictureLayout layout;
    int width = 0, height = 0, channels = 2;
    std::vector<uint32_t> picture; // an enlarged picture
    std::vector<uint32_t> still;
    VideoWriter video;
    bool video_open = false;
    WavWriter wav;
    bool wav_open = false;
    bool png_dir_created = false;
    std::atomic<uint64_t> png_started{0}; // frames whose temporary file may exist
    OutFile video_out, wav_out, still_out[MAX_STILLS];
};

// The layout and sizes the options ask for; nothing is opened yet.
void outputs_init(Outputs* out, const CaptureOptions& o, int clock_fps);
// The encoders' settings for the video output.
VideoSettings outputs_video_settings(const Outputs& out);
// Checks and opens every output, so that a bad path fails before the show runs.
bool outputs_open(Outputs* out, char* message, size_t size);
// Writes a job to every output that takes it (on the writer's thread).
bool outputs_write(Outputs* out, const Job& j, char* message, size_t size);
// Writes still i of the options from frame f.
bool outputs_write_still(Outputs* out, int i, const OfflineFrame& f, char* message, size_t size);
// Finishes every file and renames it into place; frames: the pictures of the
// stretch, end_units: its length.
bool outputs_close(Outputs* out, uint64_t frames, uint64_t end_units, char* message, size_t size);
// After a failure or an interruption: only the temporary files go, never what
// was there before.
void outputs_remove(Outputs* out);

} // namespace vantor
