/*
 * Defines the surface kinds behind one interface: scatter() says how a ray continues, emitted()
 * what light the surface gives off. The parameters are const and the randomness lives in the
 * caller's Rng, so scattering changes nothing in the material. The diffuse and checker rules are
 * free inline functions, which keeps one definition for every user.
 */
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/hittable.h"
#include "engine/rng.h"

namespace quilvane {

Vec3 reflect(const Vec3& v, const Vec3& n);
Vec3 refract(const Vec3& u, const Vec3& n, double eta);
double reflectance(double cosine, double eta);  // Schlick's approximation

class Material {
  public:
    virtual ~Material() = default;
    // The caller passes attenuation = (0, 0, 0) and a zero ray.
    virtual bool scatter(const Ray& in, const HitRecord& rec, Vec3& attenuation, Ray& scattered,
                         Rng& rng) const = 0;
    // Black by default; of the classes here only Emissive overrides it.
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
    // Fuzz is capped at 1; NaN fails the comparison and becomes 1 as well.
    Metal(const Vec3& albedo_, double fuzz_) : albedo(albedo_), fuzz(fuzz_ < 1.0 ? fuzz_ : 1.0) {}
    bool scatter(const Ray& in, const HitRecord& rec, Vec3& attenuation, Ray& scattered,
                 Rng& rng) const override;
    const Vec3 albedo;
    const double fuzz;
};

class Dielectric final : public Material {
  public:
    // The index is that of the inside relative to the outside; scatter() inverts it for front-face
    // hits.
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

// The shared rules, also used by the renderer's flattened scene.
inline Vec3 diffuse_direction(const Vec3& normal, Rng& rng) {
    // Unit normal plus uniform unit vector gives a cosine-weighted direction. It is not
    // normalised: its length lies between 0 and 2.
    const Vec3 direction = normal + random_unit_vector(rng);
    // When the random vector nearly cancels the normal, the sum has no usable direction.
    return near_zero(direction) ? normal : direction;
}

// Tests the parity of the summed cell numbers: scale 2, x = 0.7, z = -0.3 give cells 1 and -1, sum
// 0, so even.
inline bool checker_is_odd(double scale, const Vec3& p) {
    // Truncation instead of floor would merge the cells on both sides of zero into one of double
    // width.
    const auto kx = static_cast<std::int32_t>(std::floor(scale * p.x));
    const auto kz = static_cast<std::int32_t>(std::floor(scale * p.z));
    // Unsigned addition wraps where a signed sum could overflow, and wrapping keeps the lowest bit
    // right.
    const auto k =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(kx) + static_cast<std::uint32_t>(kz));
    return (k & 1) == 1;
}

}  // namespace quilvane
