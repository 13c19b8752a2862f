/*
 * Builds a binary tree of boxes over the objects and uses it to find a ray's nearest hit. The
 * constructor gathers the object pointers and build() halves them recursively, appending each node
 * after both its subtrees. hit() then descends from the root, skipping subtrees whose box the ray
 * misses. Boxes are taken at construction, so an object that moves later needs a new tree.
 */
#include "engine/scene/bvh.h"

#include <algorithm>

namespace quilvane {

Bvh::Bvh(const std::vector<std::shared_ptr<Hittable>>& objects) {
    if (objects.empty()) {
        return;  // no tree: root stays -1 and every ray misses
    }
    // One leaf per object and one fewer inner nodes: 2n - 1 in total, so the array never regrows.
    nodes_.reserve(2 * objects.size());
    std::vector<const Hittable*> items;
    items.reserve(objects.size());
    for (const auto& object : objects) {
        items.push_back(object.get());
    }
    root_ = build(items, 0, items.size());
}

// Strict comparisons settle ties: extents 2, 3, 3 give axis 1, as ez does not exceed 3.
int longest_axis(const Aabb& box) {
    const double ex = box.x.max - box.x.min;
    const double ey = box.y.max - box.y.min;
    const double ez = box.z.max - box.z.min;
    int axis = ey > ex ? 1 : 0;
    if (ez > std::max(ex, ey)) {
        axis = 2;
    }
    return axis;
}

// Builds the subtree for items [start, end), which must not be empty, and returns its index.
// Sorting reorders only that range.
std::int32_t Bvh::build(std::vector<const Hittable*>& items, std::size_t start, std::size_t end) {
    BvhNode node;
    if (end - start == 1) {
        node.object = items[start];
        node.box = node.object->bounding_box();
    } else {
        Aabb box = items[start]->bounding_box();
        for (std::size_t i = start + 1; i < end; ++i) {
            box = box_union(box, items[i]->bounding_box());
        }
        const int axis = longest_axis(box);
        std::sort(items.begin() + static_cast<std::ptrdiff_t>(start),
                  items.begin() + static_cast<std::ptrdiff_t>(end),
                  [axis](const Hittable* a, const Hittable* b) {
                      return a->bounding_box().axis(axis).min < b->bounding_box().axis(axis).min;
                  });
        // Two or more items leave neither half empty: five split into 2 and 3.
        const std::size_t mid = start + (end - start) / 2;
        node.left = build(items, start, mid);
        node.right = build(items, mid, end);
        node.box = box_union(nodes_[static_cast<std::size_t>(node.left)].box,
                             nodes_[static_cast<std::size_t>(node.right)].box);
    }
    nodes_.push_back(node);
    return static_cast<std::int32_t>(nodes_.size() - 1);
}

// Clips the interval against each axis in turn. A ray that only touches the box at one point
// misses, as hi must stay above lo.
bool ray_meets_box(const Aabb& box, const Ray& ray, Interval ray_t) {
    double lo = ray_t.min;
    double hi = ray_t.max;
    for (int axis = 0; axis < 3; ++axis) {
        const Interval& span = box.axis(axis);
        // A zero component gives an infinite inverse: the axis clips nothing when the origin is
        // between its planes and rejects the ray when it is outside.
        const double inv = 1.0 / ray.direction[axis];
        const double origin = ray.origin[axis];
        const double t0 = (span.min - origin) * inv;
        const double t1 = (span.max - origin) * inv;
        // A ray heading towards smaller coordinates meets the max plane first.
        const double near = inv >= 0.0 ? t0 : t1;
        const double far = inv >= 0.0 ? t1 : t0;
        // A NaN, from an origin exactly on a plane the ray runs parallel to, fails these
        // comparisons and leaves the bounds alone.
        if (near > lo) {
            lo = near;
        }
        if (far < hi) {
            hi = far;
        }
        if (!(hi > lo)) {
            return false;
        }
    }
    return true;
}

bool Bvh::hit_node(std::int32_t index, const Ray& ray, Interval ray_t, HitRecord& rec) const {
    const BvhNode& node = nodes_[static_cast<std::size_t>(index)];
    if (!ray_meets_box(node.box, ray, ray_t)) {
        return false;
    }
    if (node.object != nullptr) {
        return node.object->hit(ray, ray_t, rec);
    }
    const bool hit_left = hit_node(node.left, ray, ray_t, rec);
    // A left hit at t = 4 limits the right subtree to t < 4, so rec is overwritten only by a
    // nearer hit.
    const bool hit_right =
        hit_node(node.right, ray, Interval{ray_t.min, hit_left ? rec.t : ray_t.max}, rec);
    return hit_left || hit_right;
}

bool Bvh::hit(const Ray& ray, Interval ray_t, HitRecord& rec) const {
    if (root_ < 0) {
        return false;
    }
    return hit_node(root_, ray, ray_t, rec);
}

Aabb Bvh::bounding_box() const {
    if (root_ < 0) {
        return Aabb(Interval{0.0, 0.0}, Interval{0.0, 0.0}, Interval{0.0, 0.0});
    }
    return nodes_[static_cast<std::size_t>(root_)].box;
}

}  // namespace quilvane
