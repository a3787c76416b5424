// The capture tool's video and PNG writers where libav and libpng are missing
// (the WebAssembly build for node): every such output fails with a message, so
// the tool refuses the run and removes what it wrote.
#include <cerrno>
#include <cstdio>

#include "tools/capture/video.h"
#include "tools/common/png.h"

namespace vantor {

bool video_check(const VideoSettings&, char* message, size_t size) {
    std::snprintf(message, size, "video output is not part of this build");
    return false;
}
const char* video_pixel_format(const VideoSettings&) {
    return nullptr;
}
bool video_halves_chroma(const char*) {
    return false;
}
bool video_open(VideoWriter* v, const VideoSettings&) {
    std::snprintf(v->error, sizeof v->error, "video output is not part of this build");
    return false;
}
bool video_file_created(const VideoWriter*) {
    return false;
}
bool video_picture(VideoWriter*, const uint32_t*, uint64_t) {
    return false;
}
bool video_takes_enlarged(const VideoWriter*, int) {
    return false;
}
bool video_picture_enlarged(VideoWriter*, const uint32_t*, int, int, int, uint64_t) {
    return false;
}
bool video_sound(VideoWriter*, const int16_t*, uint32_t) {
    return false;
}
bool video_finish(VideoWriter*, uint64_t) {
    return false;
}
void video_free(VideoWriter*) {}

bool write_png(const char*, const uint32_t*, int, int) {
    errno = ENOTSUP; // "not supported": PNG output is not part of this build
    return false;
}

} // namespace vantor
