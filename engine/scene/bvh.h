#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/hittable.h"

namespace quilvane {

struct BvhNode {
    Aabb box;
    std::int32_t left = -1;
    std::int32_t right = -1;
    const Hittable* object = nullptr;  // non-null marks a leaf
};

// Binary box hierarchy stored flat, children before parents, the root last.
// It owns no primitive: the scene's list keeps them alive.
class Bvh final : public Hittable {
  public:
    explicit Bvh(const std::vector<std::shared_ptr<Hittable>>& objects);

    bool hit(const Ray& ray, Interval ray_t, HitRecord& rec) const override;
    Aabb bounding_box() const override;

    const std::vector<BvhNode>& nodes() const { return nodes_; }
    std::int32_t root() const { return root_; }

  private:
    std::int32_t build(std::vector<const Hittable*>& items, std::size_t start, std::size_t end);
    bool hit_node(std::int32_t index, const Ray& ray, Interval ray_t, HitRecord& rec) const;

    std::vector<BvhNode> nodes_;
    std::int32_t root_ = -1;
};

// The split axis of a box: the longest extent, ties going to the lower axis.
int longest_axis(const Aabb& box);

// The slab test: does the ray's interval (tmin, tmax) overlap the box?
bool ray_meets_box(const Aabb& box, const Ray& ray, Interval ray_t);

}  // namespace quilvane
