#pragma once

#include <cstdint>
#include <vector>

#include "engine/scene/bvh.h"
#include "engine/scene/hittable.h"

namespace quilvane::testing {

// The hierarchy's leaves in left-first order: the flat form's sphere numbering.
inline void leaves_left_first(const Bvh& bvh, std::int32_t index, std::vector<const Sphere*>& out) {
    const BvhNode& node = bvh.nodes()[static_cast<std::size_t>(index)];
    if (node.object != nullptr) {
        out.push_back(dynamic_cast<const Sphere*>(node.object));
        return;
    }
    leaves_left_first(bvh, node.left, out);
    leaves_left_first(bvh, node.right, out);
}

}  // namespace quilvane::testing
