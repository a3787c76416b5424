#include "tools/capture/manual.h"

#include <cstring>
#include <iterator>

#include "core/option_manual.h"
#include "tools/capture/options.h"

namespace vantor {

namespace {

// A line of the template without its '\n'; false at the end.
bool read_line(std::FILE* in, std::string* line) {
    line->clear();
    char part[256];
    while (std::fgets(part, sizeof part, in)) {
        *line += part;
        if (line->back() == '\n') {
            line->pop_back();
            return true;
        }
    }
    return !line->empty();
}

void write_presets(std::FILE* out) {
    std::fputs(".RS\n", out);
    for (const CapturePreset& p : capture_presets) {
        std::fprintf(out, ".TP\n.B %s\n", p.name);
        write_roff(out, describe_preset(p).c_str());
        std::fputs(".\n", out);
    }
    std::fputs(".RE\n", out);
}

} // namespace

bool write_capture_manual(std::FILE* in, std::FILE* out, std::string* error) {
    constexpr int count = static_cast<int>(std::size(capture_options));
    const CaptureOptionRow* entry = nullptr; // the option whose entry the lines are in
    int next = 0;                            // the option whose entry comes next
    int number = 0;
    for (std::string line; read_line(in, &line);) {
        const std::string where = "line " + std::to_string(++number) + ": ";
        if (line.rfind("@OPTION ", 0) == 0 && line.size() > 9 && line.back() == '@') {
            const std::string name = line.substr(8, line.size() - 9);
            if (next == count || name != capture_options[next].name) {
                *error = where + "the entry of --" + name + " where " +
                         (next == count ? std::string("all are given")
                                        : "--" + std::string(capture_options[next].name) +
                                              " comes next (the table's order)");
                return false;
            }
            entry = &capture_options[next++];
            if (entry->how.heading) std::fprintf(out, ".SS %s\n", entry->how.heading);
            write_roff_option_head(out, *entry, capture_help_layout);
            continue;
        }
        if (line == "@PRESETS@") {
            write_presets(out);
            continue;
        }
        std::string text, unknown;
        if (!expand_capture_text(line.c_str(), entry, &text, &unknown)) {
            *error = where + "no value for @" + unknown + "@" +
                     (entry ? " in the entry of --" + std::string(entry->name) : "");
            return false;
        }
        std::fprintf(out, "%s\n", text.c_str());
    }
    if (std::ferror(in)) {
        *error = "cannot read the template";
        return false;
    }
    if (next < count) {
        *error = std::string("no entry for --") + capture_options[next].name;
        return false;
    }
    return true;
}

} // namespace vantor
