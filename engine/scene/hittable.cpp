/*
 * Intersects rays with spheres and with plain lists of objects. Both accept only hits strictly
 * inside the given interval and write rec only on a hit, which lets callers narrow the interval
 * and reuse one record.
 */
#include "engine/scene/hittable.h"

#include <cmath>

namespace quilvane {

bool Sphere::hit(const Ray& ray, Interval ray_t, HitRecord& rec) const {
    const Vec3 oc = center_ - ray.origin;
    const double a = dot(ray.direction, ray.direction);
    // h is minus half the usual linear coefficient, so the factors 2 and 4 cancel out of the
    // formula.
    const double h = dot(ray.direction, oc);
    const double c = dot(oc, oc) - radius_ * radius_;
    const double discriminant = h * h - a * c;
    // Written negated so that a NaN also counts as a miss.
    if (!(discriminant >= 0.0)) {
        return false;
    }
    const double sq = std::sqrt(discriminant);
    // The nearer root comes first. From inside the sphere it is negative, and the other root is
    // the exit point.
    double root = (h - sq) / a;
    if (root <= ray_t.min || root >= ray_t.max) {
        root = (h + sq) / a;
        if (root <= ray_t.min || root >= ray_t.max) {
            return false;
        }
    }
    rec.t = root;
    rec.p = ray.at(root);
    const Vec3 outward = (rec.p - center_) / radius_;
    const bool front_face = dot(ray.direction, outward) < 0.0;
    rec.normal = front_face ? outward : -outward;
    rec.front_face = front_face;
    rec.material = material_.get();
    return true;
}

Aabb Sphere::bounding_box() const {
    const Vec3 r{radius_, radius_, radius_};
    return Aabb(center_ - r, center_ + r);
}

bool HittableList::hit(const Ray& ray, Interval ray_t, HitRecord& rec) const {
    HitRecord scratch{};
    double closest = ray_t.max;
    bool hit_anything = false;
    for (const auto& object : objects) {
        // Each hit shortens the interval, so a later object replaces rec only when it is strictly
        // nearer.
        if (object->hit(ray, Interval{ray_t.min, closest}, scratch)) {
            hit_anything = true;
            closest = scratch.t;
            rec = scratch;
        }
    }
    return hit_anything;
}

Aabb HittableList::bounding_box() const {
    // With no objects there is no first box to start the union from; the result is a point at the
    // origin.
    if (objects.empty()) {
        return Aabb(Interval{0.0, 0.0}, Interval{0.0, 0.0}, Interval{0.0, 0.0});
    }
    Aabb box = objects.front()->bounding_box();
    for (std::size_t i = 1; i < objects.size(); ++i) {
        box = box_union(box, objects[i]->bounding_box());
    }
    return box;
}

}  // namespace quilvane
