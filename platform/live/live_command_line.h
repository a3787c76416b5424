// The live program's command line: the options dialog's choices given in
// advance, so that the dialog opens preset to them or is skipped. Pure, so that
// it needs no display and can be checked case by case.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/live/live_logic.h"

namespace vantor {

struct LiveCommandLine {
    bool fullscreen = false;
    bool doubled = false;
    int rate_index = DEFAULT_RATE_INDEX; // into sample_rates
    bool mono = false;
    bool start = false; // skip the options dialog
};

enum class LiveCommand { run, help, version, error };

inline constexpr char live_usage[] =
    "Usage: vantor [--window | --fullscreen] [--doubled] [--rate HZ] [--mono] [--start]\n"
    "Plays the show: a synthesized tracker song and, in time with it, twelve\n"
    "software-rendered scenes. The options dialog opens preset to the options given;\n"
    "--start skips it.\n"
    "\n"
    "  --window        a window of 320x200 (the default)\n"
    "  --fullscreen    full screen: the 640x480 dot grid, enlarged by whole factors\n"
    "  --doubled       a window of 640x400 (ignored in full screen)\n"
    "  --rate HZ       11025, 22050, 44100 or 48000 (default 44100)\n"
    "  --mono          one sound channel instead of two\n"
    "  --start         start at once, without the options dialog\n"
    "  --help          show this text\n"
    "  --version       show the program's version\n"
    "\n"
    "While the show runs: Escape ends it; Alt+Enter or F11 switches between the\n"
    "window and full screen. The window can be resized; the picture keeps to whole\n"
    "multiples of its size.\n";

// Fills options from argv. On error writes one line (without the program's
// name) into message. --help and --version win over anything after them, as
// they are handled where they stand.
inline LiveCommand parse_live_command_line(int argc, const char* const* argv,
                                           LiveCommandLine* options, char* message, size_t size) {
    *options = LiveCommandLine{};
    if (size) message[0] = 0;
    bool window_given = false, fullscreen_given = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // --rate takes its value as the next argument or after '='.
        const char* rate_text = nullptr;
        if (std::strcmp(a, "--rate") == 0) {
            if (i + 1 >= argc) {
                std::snprintf(message, size, "--rate needs a value: 11025, 22050, 44100 or 48000");
                return LiveCommand::error;
            }
            rate_text = argv[++i];
        } else if (std::strncmp(a, "--rate=", 7) == 0) {
            rate_text = a + 7;
        }
        if (rate_text) {
            // Plain decimal digits only, no sign, blank or leading zero.
            long value = rate_text[0] == '0' ? -1 : 0;
            for (const char* c = rate_text; value >= 0 && *c; ++c)
                value = *c >= '0' && *c <= '9' && value < 1000000 ? value * 10 + (*c - '0') : -1;
            int k = 0;
            while (k < SAMPLE_RATE_COUNT && (rate_text[0] == 0 || value != sample_rates[k])) ++k;
            if (k == SAMPLE_RATE_COUNT) {
                std::snprintf(message, size,
                              "--rate must be 11025, 22050, 44100 or 48000, not '%s'", rate_text);
                return LiveCommand::error;
            }
            options->rate_index = k;
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            return LiveCommand::help;
        } else if (std::strcmp(a, "--version") == 0) {
            return LiveCommand::version;
        } else if (std::strcmp(a, "--window") == 0) {
            window_given = true;
        } else if (std::strcmp(a, "--fullscreen") == 0) {
            fullscreen_given = true;
        } else if (std::strcmp(a, "--doubled") == 0) {
            options->doubled = true;
        } else if (std::strcmp(a, "--mono") == 0) {
            options->mono = true;
        } else if (std::strcmp(a, "--start") == 0) {
            options->start = true;
        } else if (a[0] == '-' && a[1] != 0) {
            std::snprintf(message, size, "unknown option '%s' (vantor --help lists them)", a);
            return LiveCommand::error;
        } else {
            std::snprintf(message, size,
                          "takes no file or other argument, only options: '%s' (see vantor --help)",
                          a);
            return LiveCommand::error;
        }
    }
    if (window_given && fullscreen_given) {
        std::snprintf(message, size, "--window and --fullscreen exclude each other");
        return LiveCommand::error;
    }
    options->fullscreen = fullscreen_given;
    return LiveCommand::run;
}

// --start: the Settings that START gives with the dialog set as the options say.
inline void apply_command_line(const LiveCommandLine& options) {
    choose_mode(!options.fullscreen);
    apply_start(options.doubled, !options.mono, options.rate_index);
}

} // namespace vantor
