// Stand-in: each scene's own precalculation takes over its textures and the
// script runs below as the scenes are built; the order of the steps in
// precalculate_all keeps every texture's scratch content as it will be.
#include "gen/scene_textures.h"

#include "gen/texture_script.h"
#include "scenes/blob.h"
#include "scenes/cell.h"
#include "scenes/coil.h"
#include "scenes/finale.h"
#include "scenes/pump.h"
#include "scenes/wave.h"
#include "scenes/wheels.h"

namespace vantor {

alignas(64) uint32_t washer_texture[65536];
alignas(64) uint32_t beam_sphere_texture[65536];
alignas(64) uint32_t cube_band_texture[65536];
alignas(64) uint32_t cube_sky_texture[65536];

void make_washer_textures() {
    run_texture_script(script_6_5, washer_texture);
}

void make_beam_sphere_textures() {
    run_texture_script(script_6_7, beam_sphere_texture);
}

void make_cube_textures() {
    run_texture_script(script_6_4_a, cube_band_texture);
    run_texture_script(script_6_4_b, cube_sky_texture);
}

const SceneTexture scene_textures[18] = {
    {"washer_texture", washer_texture},       {"beam_sphere_texture", beam_sphere_texture},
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
