// Writes the program icon's pixels for the page's icons at build time, from
// the same formula as the desktop's window, dialogs and icon theme (the web
// build has no GTK to write a PNG with: web/tools/icon_png.mjs does that).
// Usage: vantor-page-icon SIZE FILE, FILE then holding SIZE x SIZE pixels of
// R, G, B, A bytes, top row first.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/live/program_icon.h"

int main(int argc, char** argv) {
    char* end = nullptr;
    const long size = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
    // The formula has no largest size; a home screen's splash wants 512.
    if (argc != 3 || *end || size < 1 || size > 1024) {
        std::fprintf(stderr, "usage: vantor-page-icon 1..1024 FILE\n");
        return 2;
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    vantor::build_program_icon(rgba.data(), static_cast<int>(size));
    std::FILE* out = std::fopen(argv[2], "wb");
    const bool written = out && std::fwrite(rgba.data(), 1, rgba.size(), out) == rgba.size();
    if (!out || std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "vantor-page-icon: %s: not written\n", argv[2]);
        return 1;
    }
    return 0;
}
