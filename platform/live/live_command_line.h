// The live program's command line: the options dialog's choices given in
// advance, so that the dialog opens preset to them or is skipped. Pure, so that
// it needs no display and can be checked case by case. One table holds the
// options: the parser, --help and the manual page (platform/live/manual) all
// come from it.
#pragma once
#include <getopt.h>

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

enum LiveOptionId {
    OPTION_WINDOW,
    OPTION_FULLSCREEN,
    OPTION_DOUBLED,
    OPTION_RATE,
    OPTION_MONO,
    OPTION_START,
    OPTION_HELP,
    OPTION_VERSION,
    LIVE_OPTION_COUNT
};

struct LiveOption {
    const char* name;
    char letter;       // the short form, 0 for none
    const char* value; // the name of its value, nullptr when it takes none
    const char* help;  // one line, lower case, without a full stop
    bool lists_rates;  // the help goes on with the rates and the default
};

// In LiveOptionId's order, which is the order --help lists them in.
inline constexpr LiveOption live_options[LIVE_OPTION_COUNT] = {
    {"window", 0, nullptr, "a window of 320x200 (the default)", false},
    {"fullscreen", 0, nullptr, "full screen: the 640x480 dot grid, enlarged by whole factors",
     false},
    {"doubled", 0, nullptr, "a window of 640x400 (ignored in full screen)", false},
    {"rate", 0, "HZ", "the sample rate:", true},
    {"mono", 0, nullptr, "one sound channel instead of two", false},
    {"start", 0, nullptr, "start at once, without the options dialog", false},
    {"help", 'h', nullptr, "show this help and exit", false},
    {"version", 0, nullptr, "show the program's version and exit", false},
};

inline constexpr char live_usage_head[] =
    "Usage: vantor [OPTION]...\n"
    "Plays the show: a synthesized tracker song and, in time with it, twelve\n"
    "software-rendered scenes. The options dialog opens preset to the options given;\n"
    "--start skips it. --window and --fullscreen exclude each other.\n"
    "\n";
inline constexpr char live_usage_tail[] =
    "\n"
    "While the show runs: Escape ends it; Alt+Enter or F11 switches between the\n"
    "window and full screen. The window can be resized; the picture keeps to whole\n"
    "multiples of its size.\n";

// "11025, 22050, 44100 or 48000", from sample_rates.
inline void format_rate_list(char* text, size_t size) {
    size_t used = 0;
    for (int k = 0; k < SAMPLE_RATE_COUNT && used < size; ++k) {
        const char* before = k == 0 ? "" : k + 1 == SAMPLE_RATE_COUNT ? " or " : ", ";
        const int n = std::snprintf(text + used, size - used, "%s%d", before, sample_rates[k]);
        used += n > 0 ? static_cast<size_t>(n) : 0;
    }
}

// An option's help line: its text, and for the rate the rates and the default.
inline void format_option_help(const LiveOption& option, char* text, size_t size) {
    char rates[64];
    format_rate_list(rates, sizeof rates);
    if (option.lists_rates)
        std::snprintf(text, size, "%s %s (default %d)", option.help, rates,
                      sample_rates[DEFAULT_RATE_INDEX]);
    else
        std::snprintf(text, size, "%s", option.help);
}

inline void write_live_usage(std::FILE* out) {
    std::fputs(live_usage_head, out);
    for (const LiveOption& option : live_options) {
        char left[32], help[160];
        std::snprintf(left, sizeof left, "%c%c%c --%s%s%s", option.letter ? '-' : ' ',
                      option.letter ? option.letter : ' ', option.letter ? ',' : ' ', option.name,
                      option.value ? "=" : "", option.value ? option.value : "");
        format_option_help(option, help, sizeof help);
        std::fprintf(out, "  %-20s%s\n", left, help);
    }
    std::fputs(live_usage_tail, out);
}

namespace command_line_detail {

// What getopt_long returns for an option: its letter, or a code past any
// letter's.
inline int option_code(int id) {
    return live_options[id].letter ? live_options[id].letter : 0x100 + id;
}

// getopt_long's tables from ours: the long options (the zeros that end them
// left as they are) and the letters, after "-:": taken in order, getopt_long
// leaves argv as it is and hands back a word that is no option as code 1, and
// it says ':' for a missing value.
inline void fill_getopt_tables(option* long_options, char* letters) {
    *letters++ = '-';
    *letters++ = ':';
    for (int id = 0; id < LIVE_OPTION_COUNT; ++id) {
        const LiveOption& o = live_options[id];
        long_options[id] = {o.name, o.value ? required_argument : no_argument, nullptr,
                            option_code(id)};
        if (o.letter) *letters++ = o.letter;
        if (o.letter && o.value) *letters++ = ':';
    }
    *letters = 0;
}

inline int option_of_code(int code) {
    for (int id = 0; id < LIVE_OPTION_COUNT; ++id)
        if (option_code(id) == code) return id;
    return -1;
}

// The rate's list index from plain decimal digits (no sign, blank or leading
// zero), or -1.
inline int rate_index_from(const char* text) {
    long value = text[0] == '0' || text[0] == 0 ? -1 : 0;
    for (const char* c = text; value >= 0 && *c; ++c)
        value = *c >= '0' && *c <= '9' && value < 1000000 ? value * 10 + (*c - '0') : -1;
    return value < 0 ? -1 : rate_index_of(static_cast<int>(value));
}

// The line for what getopt_long refused: code is ':' for a missing value, '?'
// otherwise; argument is the word it was reading.
inline void describe_refusal(int code, const char* argument, char* message, size_t size) {
    char rates[64];
    format_rate_list(rates, sizeof rates);
    const int id = option_of_code(optopt);
    if (code == ':' && id == OPTION_RATE)
        std::snprintf(message, size, "--rate needs a value: %s", rates);
    else if (id >= 0 && std::strncmp(argument, "--", 2) == 0)
        std::snprintf(message, size, "--%s takes no value", live_options[id].name);
    else if (optopt != 0)
        std::snprintf(message, size, "unknown option '-%c' (vantor --help lists them)", optopt);
    else
        std::snprintf(message, size, "unknown option '%s' (vantor --help lists them)", argument);
}

// Takes one option where it stands: run to go on.
inline LiveCommand take_option(int id, const char* value, LiveCommandLine* options, bool* given,
                               char* message, size_t size) {
    given[id] = true;
    switch (id) {
    case OPTION_HELP:
        return LiveCommand::help;
    case OPTION_VERSION:
        return LiveCommand::version;
    case OPTION_DOUBLED:
        options->doubled = true;
        break;
    case OPTION_MONO:
        options->mono = true;
        break;
    case OPTION_START:
        options->start = true;
        break;
    case OPTION_RATE: {
        options->rate_index = rate_index_from(value);
        if (options->rate_index >= 0) break;
        char rates[64];
        format_rate_list(rates, sizeof rates);
        std::snprintf(message, size, "--rate must be %s, not '%s'", rates, value);
        return LiveCommand::error;
    }
    default:
        break; // --window and --fullscreen are settled at the end
    }
    return LiveCommand::run;
}

} // namespace command_line_detail

// Fills options from argv. On error writes one line (without the program's
// name) into message. The words are taken in order, and nothing after an
// error, --help or --version is looked at; "--" ends the options, and the
// program takes nothing else.
inline LiveCommand parse_live_command_line(int argc, const char* const* argv,
                                           LiveCommandLine* options, char* message, size_t size) {
    using namespace command_line_detail;
    *options = LiveCommandLine{};
    if (size) message[0] = 0;
    option long_options[LIVE_OPTION_COUNT + 1] = {};
    char letters[3 + 2 * LIVE_OPTION_COUNT];
    fill_getopt_tables(long_options, letters);
    // optind 0 starts getopt_long afresh; opterr 0 keeps it quiet, as the
    // refusals are ours.
    optind = 0;
    opterr = 0;
    bool given[LIVE_OPTION_COUNT] = {};
    const char* operand = nullptr;
    for (int code; !operand && (code = getopt_long(argc, const_cast<char* const*>(argv), letters,
                                                   long_options, nullptr)) != -1;) {
        const int id = option_of_code(code);
        if (code == 1) {
            operand = optarg;
        } else if (id < 0) {
            describe_refusal(code, argv[optind - 1], message, size);
            return LiveCommand::error;
        } else if (const LiveCommand command =
                       take_option(id, optarg, options, given, message, size);
                   command != LiveCommand::run) {
            return command;
        }
    }
    if (!operand && optind < argc) operand = argv[optind];
    if (operand) {
        std::snprintf(message, size,
                      "takes no file or other argument, only options: '%s' (see vantor --help)",
                      operand);
        return LiveCommand::error;
    }
    if (given[OPTION_WINDOW] && given[OPTION_FULLSCREEN]) {
        std::snprintf(message, size, "--window and --fullscreen exclude each other");
        return LiveCommand::error;
    }
    options->fullscreen = given[OPTION_FULLSCREEN];
    return LiveCommand::run;
}

// --start: the Settings that START gives with the dialog set as the options say.
inline void apply_command_line(const LiveCommandLine& options) {
    choose_mode(!options.fullscreen);
    apply_start(options.doubled, !options.mono, options.rate_index);
}

} // namespace vantor
