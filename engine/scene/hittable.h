#pragma once

#include <memory>
#include <vector>

#include "engine/scene/ray.h"

namespace quilvane {

class Material;

// One ray-surface hit. A value-initialised record is all zero.
struct HitRecord {
    Vec3 p;
    Vec3 normal;                         // unit length, against the incoming ray
    const Material* material = nullptr;  // kept alive by the primitive
    double t = 0.0;
    bool front_face = false;
};

class Hittable {
  public:
    virtual ~Hittable() = default;
    // Nearest hit with ray_t.min < t < ray_t.max; rec is left unchanged on a miss.
    virtual bool hit(const Ray& ray, Interval ray_t, HitRecord& rec) const = 0;
    virtual Aabb bounding_box() const = 0;
};

class Sphere final : public Hittable {
  public:
    Sphere(const Vec3& center, double radius, std::shared_ptr<Material> material)
        : center_(center), radius_(radius), material_(std::move(material)) {}

    bool hit(const Ray& ray, Interval ray_t, HitRecord& rec) const override;
    Aabb bounding_box() const override;

    const Vec3& center() const { return center_; }
    double radius() const { return radius_; }
    const std::shared_ptr<Material>& material() const { return material_; }

  private:
    Vec3 center_;
    double radius_;
    std::shared_ptr<Material> material_;
};

class HittableList final : public Hittable {
  public:
    std::vector<std::shared_ptr<Hittable>> objects;

    void add(std::shared_ptr<Hittable> object) { objects.push_back(std::move(object)); }
    bool hit(const Ray& ray, Interval ray_t, HitRecord& rec) const override;
    Aabb bounding_box() const override;
};

}  // namespace quilvane
