#include "engine/mesh.h"

#include <cmath>

#include "core/numeric.h"
#include "core/bounded_double.h"
#include "core/timeline.h"
#include "engine/engine_state.h"
#include "engine/raster.h"
#include "gen/sprites.h"

namespace vantor {

Vec3i object_vertices[OBJECT_VERTEX_COUNT];
Face object_faces[OBJECT_FACE_COUNT];

namespace {

// Component i of a point list read as one flat array of ints, as engine.current_face
// addresses it.
int32_t element(const Vec3i* points, int32_t i) {
    const Vec3i& p = points[i / 3];
    switch (i % 3) {
    case 0:
        return p.x;
    case 1:
        return p.y;
    default:
        return p.z;
    }
}

} // namespace

Vec3i vector_sub(Vec3i a, Vec3i b) {
    return {wrap_sub(b.x, a.x), wrap_sub(b.y, a.y), wrap_sub(b.z, a.z)};
}

Vec3i vector_cross(Vec3i a, Vec3i b) {
    return {wrap_sub(wrap_mul(a.y, b.z), wrap_mul(b.y, a.z)),
            wrap_sub(wrap_mul(a.z, b.x), wrap_mul(a.x, b.z)),
            wrap_sub(wrap_mul(a.x, b.y), wrap_mul(b.x, a.y))};
}

Vec3i mean_normal(Vec3i a, Vec3i b) {
    const Vec3i m{wrap_add(a.x, b.x) / 2, wrap_add(a.y, b.y) / 2, wrap_add(a.z, b.z) / 2};
    const int32_t q =
        wrap_add(wrap_add(wrap_mul(m.x, m.x), wrap_mul(m.y, m.y)), wrap_mul(m.z, m.z));
    // A zero mean (opposite faces, or a degenerate first face) has no direction.
    if (q == 0) return {0, 0, 0};
    const float f = float_over_root(160.0, q);
    return {trunc_product(m.x, f), trunc_product(m.y, f), trunc_product(m.z, f)};
}

void compute_vertex_normals(const Face* faces, int face_count, const Vec3i* vertices,
                            int vertex_count) {
    if (vertex_count > MAX_VERTEX_NORMALS) vertex_count = MAX_VERTEX_NORMALS;
    for (int i = 0; i < vertex_count; ++i) engine.vertex_normals[i] = {0, 0, 0};
    for (int f = 0; f < face_count; ++f) {
        const Face& face = faces[f];
        const Vec3i e1 = vector_sub(vertices[face.a], vertices[face.b]);
        const Vec3i e2 = vector_sub(vertices[face.b], vertices[face.c]);
        const Vec3i n = vector_cross(e1, e2);
        const int32_t corners[3] = {face.a, face.b, face.c};
        for (const int32_t i : corners) {
            if (i >= 0 && i < MAX_VERTEX_NORMALS)
                engine.vertex_normals[i] = mean_normal(engine.vertex_normals[i], n);
        }
    }
}

void set_triangle_positions(const Vec3i* points) {
    for (int k = 0; k < 3; ++k) {
        engine.tex_triangle[k].x = wrap_add(element(points, engine.current_face[k]), 160);
        engine.tex_triangle[k].y = wrap_add(element(points, engine.current_face[k] + 1), 100);
    }
}

void set_triangle_texcoords(const Vec3i* values, float factor) {
    for (int k = 0; k < 3; ++k) {
        engine.tex_triangle[k].u =
            trunc_product_plus(element(values, engine.current_face[k]), factor, 128.0);
        engine.tex_triangle[k].v =
            trunc_product_plus(element(values, engine.current_face[k] + 1), factor, 128.0);
    }
}

void build_sphere_object() {
    for (int f = 0; f < OBJECT_FACE_COUNT; ++f) object_faces[f] = {3 * f, 3 * f + 1, 3 * f + 2};
    for (int i = 0; i < OBJECT_VERTEX_COUNT; ++i) {
        const Vec3f& g = geosphere_output[i];
        object_vertices[i] = {trunc_i32(static_cast<long double>(g.x) * 80.0),
                              trunc_i32(static_cast<long double>(g.y) * 80.0),
                              trunc_i32(static_cast<long double>(g.z) * 80.0)};
    }
}

void draw_sphere_object(const uint32_t* texture) {
    transform_points(object_vertices, engine.projected_points, timeline.angle_x, timeline.angle_y,
                     timeline.angle_z, OBJECT_VERTEX_COUNT, 4.0f, 1.0f);
    sort_faces(object_faces, OBJECT_FACE_COUNT, engine.projected_points, engine.object_sort_items,
               engine.object_sort_scratch);
    for (int j = 0; j < OBJECT_FACE_COUNT; ++j) {
        const Face& f = object_faces[engine.object_sort_scratch[j].id];
        set_current_face(f);
        set_triangle_positions(engine.projected_points);
        // Fixed to the sphere: a planar projection along its own z axis.
        const int32_t corners[3] = {f.a, f.b, f.c};
        for (int k = 0; k < 3; ++k) {
            engine.tex_triangle[k].u = 2 * object_vertices[corners[k]].x + 128;
            engine.tex_triangle[k].v = 2 * object_vertices[corners[k]].y + 128;
        }
        const int32_t winding = screen_winding(engine.tex_triangle);
        // Only faces showing their inner side, the far half of the dome.
        if (winding < 0) draw_textured_triangle(texture, 0);
    }
}

void set_current_face(const Face& face) {
    engine.current_face[0] = 3 * face.a;
    engine.current_face[1] = 3 * face.b;
    engine.current_face[2] = 3 * face.c;
}

void build_ring_triangles(Face* faces, int around, int rings) {
    for (int32_t j = 0; j < rings - 1; ++j) {
        for (int32_t i = 0; i < around; ++i) {
            const int32_t k = around * j + i;
            const int32_t next = around * (j + 1) + (i + 1) % around;
            faces[2 * k] = {k, k + around, next};
            faces[2 * k + 1] = {next, around * j + (i + 1) % around, k};
        }
    }
}

} // namespace vantor
