/*
 * Connects the virtual scatter() call to the shared direction rules in material.h. A material that
 * scatters starts the new ray at the hit point and reports its colour through attenuation; the
 * result says whether a ray leaves the surface.
 */
#include "engine/scene/material.h"

namespace quilvane {

bool Lambertian::scatter(const Ray&, const HitRecord& rec, Vec3& attenuation, Ray& scattered,
                         Rng& rng) const {
    scattered = Ray{rec.p, diffuse_direction(rec.normal, rng)};
    attenuation = albedo;
    return true;
}

bool Metal::scatter(const Ray& in, const HitRecord& rec, Vec3& attenuation, Ray& scattered,
                    Rng& rng) const {
    Vec3 direction;
    const bool leaves = metal_direction(in.direction, rec.normal, fuzz, rng, direction);
    scattered = Ray{rec.p, direction};
    attenuation = albedo;
    // Even when this is false, attenuation and scattered have been written, so the result decides
    // whether they count.
    return leaves;
}

bool Dielectric::scatter(const Ray& in, const HitRecord& rec, Vec3& attenuation, Ray& scattered,
                         Rng& rng) const {
    attenuation = Vec3{1.0, 1.0, 1.0};
    scattered = Ray{rec.p, dielectric_direction(in.direction, rec.normal, rec.front_face,
                                                refraction_index, rng)};
    return true;
}

// Draws nothing and leaves both outputs as passed in; the light comes from emitted().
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
