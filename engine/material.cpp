/*
 * Computes how a ray continues after it hits a surface. The scatter() methods that continue a ray
 * start it at the hit point and set its colour factor; the matte ones share diffuse_direction(),
 * metal and glass share reflect(). Random numbers come from the caller's generator, so adding or
 * dropping a draw shifts all later ones.
 */
#include "engine/material.h"

#include <cmath>

#include "engine/exact_pow.h"

namespace quilvane {

Vec3 reflect(const Vec3& v, const Vec3& n) {
    return v - 2.0 * dot(v, n) * n;
}

// Adds the part across the normal to the part along it. Both u and n must have unit length, with n
// against u; eta = 1 gives u back.
Vec3 refract(const Vec3& u, const Vec3& n, double eta) {
    const double c = std::fmin(dot(-u, n), 1.0);
    const Vec3 perp = eta * (u + c * n);
    // fabs keeps rounding from putting a tiny negative number under the root.
    const Vec3 parallel = -std::sqrt(std::fabs(1.0 - length_squared(perp))) * n;
    return perp + parallel;
}

double reflectance(double cosine, double eta) {
    double r0 = (1.0 - eta) / (1.0 + eta);
    r0 = r0 * r0;
    // r0 is the head-on value: eta = 1.5 gives (-0.2)^2 = 0.04, rising to 1 at cosine 0.
    return r0 + (1.0 - r0) * pow5_correctly_rounded(1.0 - cosine);
}

bool Lambertian::scatter(const Ray&, const HitRecord& rec, Vec3& attenuation, Ray& scattered,
                         Rng& rng) const {
    scattered = Ray{rec.p, diffuse_direction(rec.normal, rng)};
    attenuation = albedo;
    return true;
}

bool Metal::scatter(const Ray& in, const HitRecord& rec, Vec3& attenuation, Ray& scattered,
                    Rng& rng) const {
    const Vec3 reflected = reflect(normalized(in.direction), rec.normal);
    const Vec3 rv = random_unit_vector(rng);  // drawn even when fuzz is 0
    const Vec3 direction = normalized(reflected) + fuzz * rv;
    scattered = Ray{rec.p, direction};
    attenuation = albedo;
    // Fuzz can push the direction below the surface; such a ray is reported as not scattered.
    return dot(direction, rec.normal) > 0.0;
}

bool Dielectric::scatter(const Ray& in, const HitRecord& rec, Vec3& attenuation, Ray& scattered,
                         Rng& rng) const {
    attenuation = Vec3{1.0, 1.0, 1.0};
    const double eta = rec.front_face ? 1.0 / refraction_index : refraction_index;
    const Vec3 u = normalized(in.direction);
    // Rounding can lift the dot product just above 1, which would make the next root NaN.
    const double cos_theta = std::fmin(dot(-u, rec.normal), 1.0);
    const double sin_theta = std::sqrt(1.0 - cos_theta * cos_theta);
    Vec3 direction;
    // Leaving glass of index 1.5 with sin_theta = 0.8 gives 1.2, so no refracted direction exists.
    if (eta * sin_theta > 1.0) {
        direction = reflect(u, rec.normal);  // total internal reflection: no draw
    } else if (reflectance(cos_theta, eta) > random_unit(rng)) {
        direction = reflect(u, rec.normal);
    } else {
        direction = refract(u, rec.normal, eta);
    }
    scattered = Ray{rec.p, direction};
    return true;
}

bool Emissive::scatter(const Ray&, const HitRecord&, Vec3&, Ray&, Rng&) const {
    return false;
}

bool CheckerBoard::scatter(const Ray&, const HitRecord& rec, Vec3& attenuation, Ray& scattered,
                           Rng& rng) const {
    attenuation = checker_is_odd(scale, rec.p) ? odd : even;
    scattered = Ray{rec.p, diffuse_direction(rec.normal, rng)};
    return true;
}

}  // namespace quilvane
