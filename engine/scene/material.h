#pragma once

#include <cmath>
#include <cstdint>

#include "engine/scene/exact_pow.h"
#include "engine/scene/hittable.h"
#include "engine/scene/rng.h"

namespace quilvane {

// The rules of the materials, defined once here for the materials below and for the
// renderer's flattened scene (trace_world.cpp), so both compute the same bits.

// std::fmin(x, 1.0) without the library call: a NaN x gives 1.0, as fmin returns its
// other operand then.
inline double fmin_one(double x) {
    return x < 1.0 ? x : 1.0;
}

inline Vec3 reflect(const Vec3& v, const Vec3& n) {
    return v - 2.0 * dot(v, n) * n;
}

inline Vec3 refract(const Vec3& u, const Vec3& n, double eta) {
    const double c = fmin_one(dot(-u, n));
    const Vec3 perp = eta * (u + c * n);
    const Vec3 parallel = -std::sqrt(std::fabs(1.0 - length_squared(perp))) * n;
    return perp + parallel;
}

// Schlick's approximation. The fifth power is correctly rounded, not the C library's
// pow, whose last bit differs between platforms.
inline double reflectance(double cosine, double eta) {
    double r0 = (1.0 - eta) / (1.0 + eta);
    r0 = r0 * r0;
    return r0 + (1.0 - r0) * pow5_correctly_rounded(1.0 - cosine);
}

inline Vec3 diffuse_direction(const Vec3& normal, Rng& rng) {
    const Vec3 direction = normal + random_unit_vector(rng);
    return near_zero(direction) ? normal : direction;
}

// The fuzzed mirror direction; its unit vector is drawn even when fuzz is 0. False when
// the direction does not leave the surface: the ray is absorbed.
inline bool metal_direction(const Vec3& in, const Vec3& normal, double fuzz, Rng& rng,
                            Vec3& direction) {
    const Vec3 reflected = reflect(normalized(in), normal);
    const Vec3 rv = random_unit_vector(rng);
    direction = normalized(reflected) + fuzz * rv;
    return dot(direction, normal) > 0.0;
}

// Reflection or refraction through a glass surface; total internal reflection draws
// nothing, otherwise one draw decides by the Schlick reflectance.
inline Vec3 dielectric_direction(const Vec3& in, const Vec3& normal, bool front_face,
                                 double refraction_index, Rng& rng) {
    const double eta = front_face ? 1.0 / refraction_index : refraction_index;
    const Vec3 u = normalized(in);
    const double cos_theta = fmin_one(dot(-u, normal));
    const double sin_theta = std::sqrt(1.0 - cos_theta * cos_theta);
    if (eta * sin_theta > 1.0 || reflectance(cos_theta, eta) > random_unit(rng)) {
        return reflect(u, normal);
    }
    return refract(u, normal, eta);
}

inline bool checker_is_odd(double scale, const Vec3& p) {
    const auto kx = static_cast<std::int32_t>(std::floor(scale * p.x));
    const auto kz = static_cast<std::int32_t>(std::floor(scale * p.z));
    const auto k =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(kx) + static_cast<std::uint32_t>(kz));
    return (k & 1) == 1;
}

class Material {
  public:
    virtual ~Material() = default;
    // The caller passes attenuation = (0, 0, 0) and a zero ray.
    virtual bool scatter(const Ray& in, const HitRecord& rec, Vec3& attenuation, Ray& scattered,
                         Rng& rng) const = 0;
    virtual Vec3 emitted() const { return {}; }
};

class Lambertian final : public Material {
  public:
    explicit Lambertian(const Vec3& albedo_) : albedo(albedo_) {}
    bool scatter(const Ray& in, const HitRecord& rec, Vec3& attenuation, Ray& scattered,
                 Rng& rng) const override;
    const Vec3 albedo;
};

class Metal final : public Material {
  public:
    Metal(const Vec3& albedo_, double fuzz_) : albedo(albedo_), fuzz(fuzz_ < 1.0 ? fuzz_ : 1.0) {}
    bool scatter(const Ray& in, const HitRecord& rec, Vec3& attenuation, Ray& scattered,
                 Rng& rng) const override;
    const Vec3 albedo;
    const double fuzz;
};

class Dielectric final : public Material {
  public:
    explicit Dielectric(double refraction_index_) : refraction_index(refraction_index_) {}
    bool scatter(const Ray& in, const HitRecord& rec, Vec3& attenuation, Ray& scattered,
                 Rng& rng) const override;
    const double refraction_index;
};

class Emissive final : public Material {
  public:
    explicit Emissive(const Vec3& emit_) : emit(emit_) {}
    bool scatter(const Ray& in, const HitRecord& rec, Vec3& attenuation, Ray& scattered,
                 Rng& rng) const override;
    Vec3 emitted() const override { return emit; }
    const Vec3 emit;
};

// Matte with a two-colour checker pattern of cells 1 / scale wide in the x-z plane.
class CheckerBoard final : public Material {
  public:
    CheckerBoard(const Vec3& even_, const Vec3& odd_, double scale_)
        : even(even_), odd(odd_), scale(scale_) {}
    bool scatter(const Ray& in, const HitRecord& rec, Vec3& attenuation, Ray& scattered,
                 Rng& rng) const override;
    const Vec3 even;
    const Vec3 odd;
    const double scale;
};

}  // namespace quilvane
