#include "engine/transform.h"

#include <cmath>
#include <type_traits>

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

namespace {

// The steps of the transform, each its long double expression; for a Bounded
// N, first a shortcut in double that gives the same int where it is sure.

// A sine or cosine as long double and rounded to double (|near - value| is at
// most 2^-53, both being at most 1).
struct Coefficient {
    long double value;
    double near;
};

// One turn's coefficients, -sin kept beside sin: a x c - b x s is
// a x c + b x (-s) to the bit (negation is exact and rounding to nearest is
// symmetric), in both types.
template <class N> struct Turn {
    using Coef = std::conditional_t<std::is_same_v<N, Bounded>, Coefficient, long double>;
    Coef c, s, minus_s;
    bool unit; // both coefficients 0 or +-1
};

bool is_unit_or_zero(long double v) {
    return v == 0.0 || v == 1.0 || v == -1.0;
}

template <class N> Turn<N> turn(float angle) {
    const long double c = std::cos(radians(angle)), s = std::sin(radians(angle));
    const bool unit = is_unit_or_zero(c) && is_unit_or_zero(s);
    if constexpr (std::is_same_v<N, Bounded>)
        return {{c, static_cast<double>(c)},
                {s, static_cast<double>(s)},
                {-s, static_cast<double>(-s)},
                unit};
    else
        return {c, s, -s, unit};
}

// trunc_i32(a x p + b x q).
int32_t rotated(int32_t a, long double p, int32_t b, long double q, bool) {
    return trunc_i32(a * p + b * q);
}
// In double the two products and the sum are each within 2^-53 of their size,
// and the coefficients within 2^-53: |a| + |b| times 2^-51 bounds the whole
// error, and the long double roundings (2^-64 or 2^-113 each) fit in what is
// left of 2^-50. When both coefficients are 0 or +-1 every step is exact in
// both types.
int32_t rotated(int32_t a, const Coefficient& p, int32_t b, const Coefficient& q, bool unit) {
    const double da = a, db = b;
    const double v = da * p.near + db * q.near;
    if (unit) return trunc_i32_double(v);
    int32_t r;
    if (trunc_of_interval(v, (std::fabs(da) + std::fabs(db)) * 0x1p-49, r)) return r;
    return rotated(a, p.value, b, q.value, unit);
}

// trunc_i32(a + offset): exact in double unless the two-sum finds an error.
template <class N> int32_t offset_by(int32_t a, float offset) {
    if constexpr (std::is_same_v<N, Bounded>) {
        const double s = a + static_cast<double>(offset);
        if (sum_error(a, offset) == 0.0) return trunc_i32_double(s);
    }
    return trunc_i32(a + static_cast<long double>(offset));
}

// (float)(800 - w x perspective): when the product (29-bit int by float) and the
// difference are exact in double, long double holds the same exact value, and
// both round it to float once.
template <class N> float divisor(int32_t w, float perspective) {
    if constexpr (std::is_same_v<N, Bounded>) {
        if (w > -536870912 && w < 536870912) {
            const double product = w * static_cast<double>(perspective);
            if (sum_error(800.0, -product) == 0.0) return static_cast<float>(800.0 - product);
        }
    }
    return static_cast<float>(800.0 - w * static_cast<long double>(perspective));
}

// trunc_i32(n / d). A double quotient that is an int below 2^29 is exact when
// it times d (exact: 29 bits by 24) gives n back; any other is within 2^-53 of
// its size of the exact one, the long double one within 2^-64 of it.
template <class N> int32_t divided(int32_t n, float d) {
    if constexpr (std::is_same_v<N, Bounded>) {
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
    }
    return trunc_i32(n / static_cast<long double>(d));
}

} // namespace

template <class N>
void transform_points(const Vec3i* src, Vec3i* dst, float angle_about_x, float angle_about_y,
                      float angle_about_z, int count, float scale, float perspective) {
    constexpr bool bounded = std::is_same_v<N, Bounded>;
    const Turn<N> x = turn<N>(angle_about_x), y = turn<N>(angle_about_y),
                  z = turn<N>(angle_about_z);
    for (int i = 0; i < count; ++i) {
        // Each step works on the truncated results of the one before.
        const int32_t x0 = trunc_product<bounded>(src[i].x, scale);
        const int32_t y0 = trunc_product<bounded>(src[i].y, scale);
        const int32_t z0 = trunc_product<bounded>(src[i].z, scale);
        const int32_t x1 = rotated(x0, y.c, z0, y.s, y.unit);
        const int32_t z1 = rotated(z0, y.c, x0, y.minus_s, y.unit);
        const int32_t y2 = rotated(y0, x.c, z1, x.minus_s, x.unit);
        const int32_t z2 = rotated(y0, x.s, z1, x.c, x.unit);
        const int32_t x3 = rotated(x1, z.c, y2, z.minus_s, z.unit);
        const int32_t y3 = rotated(x1, z.s, y2, z.c, z.unit);
        const int32_t x4 = offset_by<N>(x3, timeline.offset_x);
        const int32_t y4 = offset_by<N>(y3, timeline.offset_y);
        const int32_t z4 = offset_by<N>(z2, timeline.offset_z);
        // Nothing is clipped against the eye: points behind it come out mirrored.
        const float d = divisor<N>(wrap_mul(3, z4), perspective);
        dst[i].x = divided<N>(wrap_mul(800, x4), d);
        dst[i].y = divided<N>(wrap_mul(800, y4), d);
        dst[i].z = wrap_add(z4, 32768);
    }
}
template void transform_points<long double>(const Vec3i*, Vec3i*, float, float, float, int,
                                            float, float);
template void transform_points<Bounded>(const Vec3i*, Vec3i*, float, float, float, int, float,
                                        float);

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
