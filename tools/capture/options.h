// The command line of vantor-capture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// A point of the show: a song position ((order << 8) | row, written 0x1200) or a
// timeline step (a scene number 1..14).
enum class MarkKind { none, position, scene };
struct ShowMark {
    MarkKind kind = MarkKind::none;
    int value = 0;
};

inline constexpr int MAX_STILLS = 16;
struct StillRequest {
    ShowMark at;
    const char* path = nullptr;
};

struct CaptureOptions {
    bool hashes = false;
    int fps = 60;
    // The clock the show runs at when faster than fps (0: fps): the frames on
    // screen at each 1/fps are kept, so the show moves as on a screen of this rate.
    int sample = 0;
    ShowMark from, to; // the stretch; none: from the start, to the end
    const char* video = nullptr;
    const char* png_dir = nullptr;
    const char* wav = nullptr;
    StillRequest stills[MAX_STILLS];
    int still_count = 0;
    // Layout of pictures and video.
    int scale = 1;           // 2 by default when there is a video: crisp in 4:2:0
    bool aspect = false;     // 4:3 screen pixel aspect (320x200 shown as 320x240)
    bool fullscreen = false; // the 640x480 dot grid
    // Sound.
    int rate = 44100;
    bool mono = false;
    // Video encoding.
    bool lossless = false;
    const char* video_codec = nullptr;
    const char* audio_codec = nullptr;
    const char* pixel_format = nullptr;
    int crf = -1;                        // -1: the default quality of the codec chosen
    const char* preset = nullptr;        // web, archive or preview, as parsed
    const char* encoder_speed = nullptr; // libx264's preset; nullptr: its default here
    int audio_bitrate = 0;               // bits per second; 0: the default of the codec
    bool vfr = false; // each frame lasts as long as it was shown, instead of a constant rate
    bool force = false;
    bool quiet = false;
    // Start-up data instead of the show.
    const char* dump_song = nullptr;
    const char* dump_precalc = nullptr;
};

// A preset: the parts of a capture that suit one use. Options given on the
// command line win over it.
struct CapturePreset {
    const char* name;
    int scale, fps;
    const char* video_codec;
    const char* audio_codec;
    const char* pixel_format;
    int crf;
    const char* encoder_speed;
    int audio_bitrate;
    bool lossless;
    int sample; // the clock to keep frames from (0: the preset's fps)
};
inline constexpr int PRESET_COUNT = 3;
extern const CapturePreset capture_presets[PRESET_COUNT];

enum class ParseResult { run, help, error };

// Fills options from argv; on error writes a one-line message (without the
// program name) into message.
ParseResult parse_capture_options(int argc, char** argv, CaptureOptions* options, char* message,
                                  size_t size);

// Parses "0x1200" as a position (order 0..38, row 0..127) and "1".."14" as a
// scene. False for anything else.
bool parse_show_mark(const char* text, ShowMark* mark);

// The text of --help, made from the table of options.
std::string capture_usage();

// The options as the table lists them, for checking the manual page against.
struct CaptureOptionName {
    const char* name;  // without the dashes
    char short_name;   // 0: none
    const char* value; // the value's name, nullptr: none
};
std::vector<CaptureOptionName> capture_option_names();

} // namespace vantor
