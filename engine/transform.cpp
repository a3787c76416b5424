#include "engine/transform.h"

#include <cmath>

#include "core/numeric.h"
#include "core/bounded_double.h"
#include "core/timeline.h"
#include "engine/engine_state.h"

namespace vantor {

EngineState engine;

namespace {

// Shared by every pass; 16 bits are plenty for 4000 records.
int16_t radix_counts[256];
int16_t radix_offsets[256];

// Angles are in 1/256 of a turn.
long double radians(float angle) {
    return static_cast<long double>(angle) * (PI * 0.0078125);
}

} // namespace

void transform_points_extended(const Vec3i* src, Vec3i* dst, float angle_about_x,
                               float angle_about_y, float angle_about_z, int count, float scale,
                               float perspective) {
    const long double cx = std::cos(radians(angle_about_x)), sx = std::sin(radians(angle_about_x));
    const long double cy = std::cos(radians(angle_about_y)), sy = std::sin(radians(angle_about_y));
    const long double cz = std::cos(radians(angle_about_z)), sz = std::sin(radians(angle_about_z));
    const long double s = scale;
    for (int i = 0; i < count; ++i) {
        // Each step works on the truncated results of the one before.
        const int32_t x0 = trunc_i32(src[i].x * s);
        const int32_t y0 = trunc_i32(src[i].y * s);
        const int32_t z0 = trunc_i32(src[i].z * s);
        const int32_t x1 = trunc_i32(x0 * cy + z0 * sy);
        const int32_t z1 = trunc_i32(z0 * cy - x0 * sy);
        const int32_t y2 = trunc_i32(y0 * cx - z1 * sx);
        const int32_t z2 = trunc_i32(y0 * sx + z1 * cx);
        const int32_t x3 = trunc_i32(x1 * cz - y2 * sz);
        const int32_t y3 = trunc_i32(x1 * sz + y2 * cz);
        const int32_t x4 = trunc_i32(x3 + static_cast<long double>(timeline.offset_x));
        const int32_t y4 = trunc_i32(y3 + static_cast<long double>(timeline.offset_y));
        const int32_t z4 = trunc_i32(z2 + static_cast<long double>(timeline.offset_z));
        // Nothing is clipped against the eye: points behind it come out mirrored.
        const float d =
            static_cast<float>(800.0L - wrap_mul(3, z4) * static_cast<long double>(perspective));
        dst[i].x = trunc_i32(wrap_mul(800, x4) / static_cast<long double>(d));
        dst[i].y = trunc_i32(wrap_mul(800, y4) / static_cast<long double>(d));
        dst[i].z = wrap_add(z4, 32768);
    }
}

namespace {

// A sine or cosine as long double and rounded to double (|near - value| is at
// most 2^-53, both being at most 1).
struct Coefficient {
    long double value;
    double near;
};

Coefficient coefficient(long double v) {
    return {v, static_cast<double>(v)};
}

bool is_unit_or_zero(long double v) {
    return v == 0.0 || v == 1.0 || v == -1.0;
}

// trunc_i32(a x p + b x q) as long double gives it. In double the two products
// and the sum are each within 2^-53 of their size, and the coefficients within
// 2^-53: |a| + |b| times 2^-51 bounds the whole error, and the long double
// roundings (2^-64 or 2^-113 each) fit in what is left of 2^-50. When both
// coefficients are 0 or +-1 every step is exact in both types.
int32_t rotated(int32_t a, const Coefficient& p, int32_t b, const Coefficient& q, bool exact) {
    const double da = a, db = b;
    const double v = da * p.near + db * q.near;
    if (exact) return trunc_i32_double(v);
    int32_t r;
    if (trunc_of_interval(v, (std::fabs(da) + std::fabs(db)) * 0x1p-49, r)) return r;
    return trunc_i32(a * p.value + b * q.value);
}

// trunc_i32(a + offset): exact in double unless the two-sum finds an error.
int32_t offset_by(int32_t a, float offset) {
    const double s = a + static_cast<double>(offset);
    if (sum_error(a, offset) == 0.0) return trunc_i32_double(s);
    return trunc_i32(a + static_cast<long double>(offset));
}

// (float)(800 - w x perspective): when the product (29-bit int by float) and the
// difference are exact in double, long double holds the same exact value, and
// both round it to float once.
float divisor(int32_t w, float perspective) {
    if (w > -536870912 && w < 536870912) {
        const double product = w * static_cast<double>(perspective);
        if (sum_error(800.0, -product) == 0.0) return static_cast<float>(800.0 - product);
    }
    return static_cast<float>(800.0L - w * static_cast<long double>(perspective));
}

// trunc_i32(n / d). A double quotient that is an int below 2^29 is exact when
// it times d (exact: 29 bits by 24) gives n back; any other is within 2^-53 of
// its size of the exact one, the long double one within 2^-64 of it.
int32_t divided(int32_t n, float d) {
    const double q = n / static_cast<double>(d);
    if (q > -536870912.0 && q < 536870912.0) {
        const int32_t k = static_cast<int32_t>(q);
        if (k == q) {
            if (k * static_cast<double>(d) == n) return k;
        } else {
            int32_t r;
            if (trunc_of_interval(q, std::fabs(q) * 0x1p-49, r)) return r;
        }
    }
    return trunc_i32(n / static_cast<long double>(d));
}

} // namespace

void transform_points_checked(const Vec3i* src, Vec3i* dst, float angle_about_x,
                              float angle_about_y, float angle_about_z, int count, float scale,
                              float perspective) {
    const long double cx = std::cos(radians(angle_about_x)), sx = std::sin(radians(angle_about_x));
    const long double cy = std::cos(radians(angle_about_y)), sy = std::sin(radians(angle_about_y));
    const long double cz = std::cos(radians(angle_about_z)), sz = std::sin(radians(angle_about_z));
    const Coefficient kcx = coefficient(cx), ksx = coefficient(sx), knx = coefficient(-sx);
    const Coefficient kcy = coefficient(cy), ksy = coefficient(sy), kny = coefficient(-sy);
    const Coefficient kcz = coefficient(cz), ksz = coefficient(sz), knz = coefficient(-sz);
    // a x c - b x s is a x c + b x (-s) to the bit: negation is exact and
    // rounding to nearest is symmetric.
    const bool ex = is_unit_or_zero(cx) && is_unit_or_zero(sx);
    const bool ey = is_unit_or_zero(cy) && is_unit_or_zero(sy);
    const bool ez = is_unit_or_zero(cz) && is_unit_or_zero(sz);
    for (int i = 0; i < count; ++i) {
        const int32_t x0 = trunc_product<true>(src[i].x, scale);
        const int32_t y0 = trunc_product<true>(src[i].y, scale);
        const int32_t z0 = trunc_product<true>(src[i].z, scale);
        const int32_t x1 = rotated(x0, kcy, z0, ksy, ey);
        const int32_t z1 = rotated(z0, kcy, x0, kny, ey);
        const int32_t y2 = rotated(y0, kcx, z1, knx, ex);
        const int32_t z2 = rotated(y0, ksx, z1, kcx, ex);
        const int32_t x3 = rotated(x1, kcz, y2, knz, ez);
        const int32_t y3 = rotated(x1, ksz, y2, kcz, ez);
        const int32_t x4 = offset_by(x3, timeline.offset_x);
        const int32_t y4 = offset_by(y3, timeline.offset_y);
        const int32_t z4 = offset_by(z2, timeline.offset_z);
        const float d = divisor(wrap_mul(3, z4), perspective);
        dst[i].x = divided(wrap_mul(800, x4), d);
        dst[i].y = divided(wrap_mul(800, y4), d);
        dst[i].z = wrap_add(z4, 32768);
    }
}

void transform_points(const Vec3i* src, Vec3i* dst, float angle_about_x, float angle_about_y,
                      float angle_about_z, int count, float scale, float perspective) {
    if constexpr (SOFTWARE_LONG_DOUBLE)
        transform_points_checked(src, dst, angle_about_x, angle_about_y, angle_about_z, count,
                                 scale, perspective);
    else
        transform_points_extended(src, dst, angle_about_x, angle_about_y, angle_about_z, count,
                                  scale, perspective);
}

void radix_sort_pass(int byte, int count, const SortItem* src, SortItem* dst) {
    // Capacity of the shared arrays; the counters are 16 bits wide.
    if (count > MAX_SORT_ITEMS) count = MAX_SORT_ITEMS;
    const int shift = 8 * (byte & 3);
    for (int j = 0; j < 256; ++j) radix_counts[j] = 0;
    for (int i = 0; i < count; ++i) {
        ++radix_counts[(static_cast<uint32_t>(src[i].key) >> shift) & 255];
    }
    radix_offsets[0] = 0;
    for (int j = 1; j < 256; ++j) {
        radix_offsets[j] = static_cast<int16_t>(radix_offsets[j - 1] + radix_counts[j - 1]);
    }
    for (int i = 0; i < count; ++i) {
        const uint32_t b = (static_cast<uint32_t>(src[i].key) >> shift) & 255;
        dst[radix_offsets[b]++] = src[i];
    }
}

void depth_sort(SortItem* items, SortItem* scratch, int count) {
    radix_sort_pass(0, count, items, scratch);
    radix_sort_pass(1, count, scratch, items);
    radix_sort_pass(2, count, items, scratch);
    radix_sort_pass(3, count, scratch, items);
}

int32_t face_depth_key(const Vec3i* points, int32_t a, int32_t b, int32_t c) {
    const int32_t sum = wrap_add(wrap_add(points[a].z, points[b].z), points[c].z);
    return wrap_add(sum / 3, 400);
}

void sort_faces(const Face* faces, int count, const Vec3i* points, SortItem* items,
                SortItem* scratch) {
    for (int i = 0; i < count; ++i)
        items[i] = {i, face_depth_key(points, faces[i].a, faces[i].b, faces[i].c)};
    depth_sort(items, scratch, count);
}

} // namespace vantor
