// vantor-icon [--size N] FILE: writes the program icon as a PNG picture with
// transparency, N x N pixels (64 unless given), for the desktop entry and the
// icon theme. The same size gives the same file on every build.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/live/program_icon.h"

int main(int argc, char** argv) {
    int size = vantor::ICON_SIZE;
    const char* path = nullptr;
    if (argc == 2) {
        path = argv[1];
    } else if (argc == 4 && std::strcmp(argv[1], "--size") == 0) {
        char* end = nullptr;
        const long n = std::strtol(argv[2], &end, 10);
        if (*argv[2] && !*end && n >= 1 && n <= vantor::MAX_ICON_SIZE) {
            size = static_cast<int>(n);
            path = argv[3];
        }
    }
    if (!path) {
        std::fprintf(stderr, "usage: vantor-icon [--size 1..%d] FILE.png\n", vantor::MAX_ICON_SIZE);
        return 2;
    }
    static uint8_t rgba[vantor::MAX_ICON_SIZE * vantor::MAX_ICON_SIZE * 4];
    vantor::build_program_icon(rgba, size);
    GdkPixbuf* picture = gdk_pixbuf_new_from_data(rgba, GDK_COLORSPACE_RGB, TRUE, 8, size, size,
                                                  size * 4, nullptr, nullptr);
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(picture, path, "png", &error, nullptr);
    g_object_unref(picture);
    if (!saved) {
        std::fprintf(stderr, "vantor-icon: %s: %s\n", path, error ? error->message : "not written");
        if (error) g_error_free(error);
        return 1;
    }
    return 0;
}
