// What the polygon scenes share on top of the transform and the rasterizers:
// vertex normals, the corner set-up of a face and the sphere object.
#pragma once
#include <cstdint>

#include "core/numeric.h"
#include "engine/transform.h"

namespace vantor {

inline constexpr int MAX_VERTEX_NORMALS = 5000;
inline constexpr int OBJECT_VERTEX_COUNT = 384;
inline constexpr int OBJECT_FACE_COUNT = 128;

// The shared sphere: every face owns its three vertices (face f is 3f, 3f + 1,
// 3f + 2), wound to face inwards.
extern Vec3i object_vertices[OBJECT_VERTEX_COUNT];
extern Face object_faces[OBJECT_FACE_COUNT];

Vec3i vector_sub(Vec3i a, Vec3i b);   // b - a, wrapping
Vec3i vector_cross(Vec3i a, Vec3i b); // a x b, wrapping
// The mean of a and b rescaled to length 160; a zero mean gives (0, 0, 0).
Vec3i mean_normal(Vec3i a, Vec3i b);

// Each face in turn pulls the normals of its corners half-way towards its own
// (unnormalised) normal, so later faces weigh more. Untouched vertices get
// (0, 0, 0).
void compute_vertex_normals(const Face* faces, int face_count, const Vec3i* vertices,
                            int vertex_count);

// The ring-mesh triangles of rings rings of around points (point around x ring
// + i): quad k = around j + i, with i' = (i + 1) mod around, is split into the
// triangles 2k = (k, k + around, around (j + 1) + i') and 2k + 1 =
// (around (j + 1) + i', around j + i', k).
void build_ring_triangles(Face* faces, int around, int rings);

// The back-face test every drawer shares: (y1 - y0)(x2 - x0) - (y2 - y0)(x1 - x0)
// over the screen corners, in wrapping 32-bit products (corners far behind the
// eye project to extreme values). Its sign tells which side faces the eye.
inline int32_t screen_winding(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                              int32_t y2) {
    return wrap_sub(wrap_mul(wrap_sub(y1, y0), wrap_sub(x2, x0)),
                    wrap_mul(wrap_sub(y2, y0), wrap_sub(x1, x0)));
}
// The same over three rasterizer vertex records (x and y fields).
template <typename Vertex> int32_t screen_winding(const Vertex* v) {
    return screen_winding(v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y);
}

// engine.current_face = the corners of face, times 3.
void set_current_face(const Face& face);

// The corners of engine.current_face in points, moved to image coordinates (+160,
// +100), into engine.tex_triangle's x and y.
void set_triangle_positions(const Vec3i* points);
// u = int(x x factor + 128), v = int(y x factor + 128) of the corners of
// engine.current_face in values, into engine.tex_triangle's u and v.
void set_triangle_texcoords(const Vec3i* values, float factor);

// object_faces and object_vertices from the 2-level geosphere, times 80.
void build_sphere_object();

// Draws the faces of the sphere object that show their inner side, with the
// shared angles and offsets, at scale 4 (a backdrop dome around the scene).
void draw_sphere_object(const uint32_t* texture);

} // namespace vantor
