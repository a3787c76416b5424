// vantor-icon FILE: writes the program icon as a PNG picture with transparency,
// for the desktop entry.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>

#include "platform/live/program_icon.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantor-icon FILE.png\n");
        return 2;
    }
    static uint8_t rgba[vantor::ICON_SIZE * vantor::ICON_SIZE * 4];
    vantor::build_program_icon(rgba);
    GdkPixbuf* picture =
        gdk_pixbuf_new_from_data(rgba, GDK_COLORSPACE_RGB, TRUE, 8, vantor::ICON_SIZE,
                                 vantor::ICON_SIZE, vantor::ICON_SIZE * 4, nullptr, nullptr);
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(picture, argv[1], "png", &error, nullptr);
    g_object_unref(picture);
    if (!saved) {
        std::fprintf(stderr, "vantor-icon: %s: %s\n", argv[1],
                     error ? error->message : "not written");
        if (error) g_error_free(error);
        return 1;
    }
    return 0;
}
