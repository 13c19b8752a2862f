/*
 * Supplies the double-precision vector arithmetic used for geometry and colours alike. The free
 * operators leave their operands unchanged and return new values; the length functions build on
 * dot(), so its summing order also fixes their rounding.
 */
#pragma once

#include <cmath>

namespace quilvane {

// Point, direction or linear RGB colour (x = red, y = green, z = blue).
struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Vec3() = default;
    constexpr Vec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3& operator+=(const Vec3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    // Axis 0 is x and 1 is y; every other value reads z.
    constexpr double operator[](int axis) const { return axis == 0 ? x : (axis == 1 ? y : z); }
};

constexpr Vec3 operator+(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Vec3 operator-(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Vec3 operator*(const Vec3& a, const Vec3& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
constexpr Vec3 operator*(double s, const Vec3& v) {
    return {s * v.x, s * v.y, s * v.z};
}
constexpr Vec3 operator*(const Vec3& v, double s) {
    return {v.x * s, v.y * s, v.z * s};
}
constexpr Vec3 operator/(const Vec3& v, double s) {
    return {v.x / s, v.y / s, v.z / s};
}

constexpr double dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Order matters: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping the two flips the sign.
constexpr Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr double length_squared(const Vec3& v) {
    return dot(v, v);
}
inline double length(const Vec3& v) {
    return std::sqrt(length_squared(v));
}
// The length must not be zero. Multiplying by one reciprocal can round differently from operator/,
// so exchanging them may change the last bits.
inline Vec3 normalized(const Vec3& v) {
    return v * (1.0 / length(v));
}

// True when every component is below 1e-8 in magnitude.
inline bool near_zero(const Vec3& v) {
    constexpr double kEps = 1e-8;
    // A NaN component fails its comparison, so the result is then false.
    return std::fabs(v.x) < kEps && std::fabs(v.y) < kEps && std::fabs(v.z) < kEps;
}

}  // namespace quilvane
