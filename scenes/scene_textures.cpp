#include "scenes/scene_textures.h"

#include "gen/texture_script.h"
#include "scenes/beams.h"
#include "scenes/blob.h"
#include "scenes/cell.h"
#include "scenes/coil.h"
#include "scenes/cube.h"
#include "scenes/finale.h"
#include "scenes/pump.h"
#include "scenes/washer.h"
#include "scenes/wave.h"
#include "scenes/wheels.h"

namespace vantor {

const SceneTexture scene_textures[18] = {
    {"washer_texture", washer.texture},       {"beam_sphere_texture", beam_sphere_texture},
    {"pump_texture", pump_texture},           {"pump_sky_texture", pump_sky_texture},
    {"cube_band_texture", cube_band_texture}, {"cube_sky_texture", cube_sky_texture},
    {"wheel_texture", wheel_texture},         {"wheel_sky_texture", wheel_sky_texture},
    {"blob_texture", blob_texture},           {"blob_sky_texture", blob_sky_texture},
    {"wave_texture", wave_texture},           {"cell_texture", cell_texture},
    {"plane_texture", plane_texture},         {"coil_texture_a", coil_texture_a},
    {"coil_texture_b", coil_texture_b},       {"coil_backdrop", coil_backdrop},
    {"ring_texture", ring_texture},           {"shell_texture", shell_texture},
};

} // namespace vantor
