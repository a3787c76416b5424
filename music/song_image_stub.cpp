// Stand-in until the composed song lands: the image stays empty.
#include "music/song.h"

namespace vantor {

void build_song_image() {}

} // namespace vantor
