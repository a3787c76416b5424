// The last scene: a ring platform studded with glows, a pulsing dot ring and a
// horn-shaped shell; near the end it recedes and fades to black.
#pragma once
#include <cstdint>

namespace vantor {

alignas(64) extern uint32_t ring_texture[256 * 256];
alignas(64) extern uint32_t shell_texture[256 * 256];
extern int32_t finale_sink; // added to offset_z once the song nears its end

void prepare_finale_scene();
void run_finale_scene();
void build_ring_points();
void draw_rings();
void build_shell_vertices();
void build_shell_triangles();
void draw_shell();
// The shell texture after its script: every byte brightened by 100 (wrapping),
// then a plaid of darker blue-green bands (also wrapping).
void brighten_shell_texture(uint32_t* texture);

} // namespace vantor
