// Builds the flat form of a sphere hierarchy, once per scene before the clock starts:
// plain records for the spheres and materials, and a tree built for traversal, in
// eight-wide and in sixteen-wide nodes. The hot path that reads them is in trace_world.cpp.

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <unordered_map>

#include "engine/check.h"
#include "engine/scene/bvh.h"
#include "engine/scene/material.h"
#include "engine/trace/trace_world.h"

namespace quilvane {

namespace {

bool flatten_material(const Material* m, FlatMaterial& out) {
    using Kind = FlatMaterialKind;
    if (const auto* l = dynamic_cast<const Lambertian*>(m)) {
        out = {.kind = Kind::diffuse, .color = l->albedo, .odd_color = l->albedo, .parameter = 0.0};
    } else if (const auto* me = dynamic_cast<const Metal*>(m)) {
        out = {.kind = Kind::metal, .color = me->albedo, .odd_color = {}, .parameter = me->fuzz};
    } else if (const auto* d = dynamic_cast<const Dielectric*>(m)) {
        out = {.kind = Kind::dielectric,
               .color = {},
               .odd_color = {},
               .parameter = d->refraction_index};
    } else if (const auto* e = dynamic_cast<const Emissive*>(m)) {
        out = {.kind = Kind::emissive, .color = e->emit, .odd_color = {}, .parameter = 0.0};
    } else if (const auto* c = dynamic_cast<const CheckerBoard*>(m)) {
        out = {.kind = Kind::diffuse, .color = c->even, .odd_color = c->odd, .parameter = c->scale};
    } else {
        return false;
    }
    return true;
}

// Single-precision bounds that contain the double-precision ones with room to spare for
// the rounding of the single-precision slab tests. The error in t of (bound - origin) x
// inverse grows with the distance from the ray's origin to the box (about 5e-7 of it),
// that of the fused bound x inverse - origin x inverse with the distances of both from
// the scene's centre (about 2e-7 of their sum); 1e-2 absolute covers either up to 2e4,
// ten times what the benchmark scene spans along any ray that reaches a box of the
// tree. within_bounds_reach() holds a scene to that.
float widened_low(double v) {
    const double w = v - (1e-2 + 1e-6 * std::fabs(v));
    auto f = static_cast<float>(w);
    return static_cast<double>(f) > w ? std::nextafter(f, -INFINITY) : f;
}
float widened_high(double v) {
    const double w = v + (1e-2 + 1e-6 * std::fabs(v));
    auto f = static_cast<float>(w);
    return static_cast<double>(f) < w ? std::nextafter(f, INFINITY) : f;
}

// The widening covers boxes and ray origins within kBoundsReach of the centre on every
// axis: two such points are at most 2e4 apart, and their magnitudes add up to at most
// 2e4. The rays start on the scene's spheres, all inside the hierarchy's box, or at the
// camera, which looks at the scene from nearby (the benchmark's from 14 units away). A
// scene reaching further, or with a box of infinite or NaN bounds, is left to the
// hierarchy.
constexpr double kBoundsReach = 1e4;

bool within_bounds_reach(const Aabb& box) {
    for (int axis = 0; axis < 3; ++axis) {
        const Interval& span = box.axis(axis);
        if (!(span.min >= -kBoundsReach && span.max <= kBoundsReach)) {
            return false;
        }
    }
    return true;
}

double largest_extent(const Aabb& box) {
    return std::max({box.x.max - box.x.min, box.y.max - box.y.min, box.z.max - box.z.min});
}

double surface_area(const Aabb& box) {
    const double dx = box.x.max - box.x.min;
    const double dy = box.y.max - box.y.min;
    const double dz = box.z.max - box.z.min;
    return dx * dy + dy * dz + dz * dx;
}

// A subtree of the binary tree being built: a node index, or ~sphere for a leaf.
struct Subtree {
    std::int32_t child = kFlatNoChild;
    Aabb box;
};

struct BinaryNode {
    Aabb box[2];
    std::int32_t child[2];
};

// Walks the hierarchy left first, numbering the spheres in that order: the numbering
// that decides ties. A few leaves whose boxes span most of the scene (a ground sphere)
// are hoisted out and tested apart from the tree: in it they would only widen every box
// on their path.
class LeafCollector {
  public:
    LeafCollector(const Bvh& bvh, std::vector<FlatSphere>& spheres,
                  std::vector<std::uint32_t>& sphere_materials,
                  std::vector<FlatMaterial>& materials, std::vector<std::int32_t>& hoisted)
        : source_(bvh.nodes()),
          spheres_(spheres),
          sphere_materials_(sphere_materials),
          materials_(materials),
          hoisted_(hoisted),
          hoist_extent_(0.5 * largest_extent(bvh.bounding_box())) {
        std::size_t leaf_count = 0;
        std::size_t wide = 0;
        for (const BvhNode& node : source_) {
            if (node.object != nullptr) {
                ++leaf_count;
                wide += largest_extent(node.box) > hoist_extent_ ? 1 : 0;
            }
        }
        hoisting_ = leaf_count >= 16 && wide <= 4;
    }

    bool ok = true;
    std::vector<Subtree> leaves;  // the spheres left in the tree, each with its box

    void walk(std::int32_t index) {
        const BvhNode& src = source_[static_cast<std::size_t>(index)];
        if (src.object == nullptr) {
            walk(src.left);
            walk(src.right);
            return;
        }
        const std::int32_t k = add_sphere(src.object);
        if (hoisting_ && largest_extent(src.box) > hoist_extent_) {
            hoisted_.push_back(k);
        } else {
            leaves.push_back({~k, src.box});
        }
    }

  private:
    std::int32_t add_sphere(const Hittable* object) {
        const auto* sphere = dynamic_cast<const Sphere*>(object);
        FlatMaterial flat;
        if (sphere == nullptr || !flatten_material(sphere->material().get(), flat)) {
            ok = false;
            return 0;
        }
        const auto [it, inserted] = material_index_.try_emplace(
            sphere->material().get(), static_cast<std::uint32_t>(materials_.size()));
        if (inserted) {
            materials_.push_back(flat);
        }
        spheres_.push_back(FlatSphere{sphere->center(), sphere->radius()});
        sphere_materials_.push_back(it->second);
        return static_cast<std::int32_t>(spheres_.size() - 1);
    }

    const std::vector<BvhNode>& source_;
    std::vector<FlatSphere>& spheres_;
    std::vector<std::uint32_t>& sphere_materials_;
    std::vector<FlatMaterial>& materials_;
    std::vector<std::int32_t>& hoisted_;
    double hoist_extent_;
    bool hoisting_ = false;
    std::unordered_map<const Material*, std::uint32_t> material_index_;
};

// A binary tree over the leaves by the surface-area heuristic: each split, over the
// three axes and every position in the leaves' order of box centres, minimises the
// expected number of leaf visits, area(left) x count(left) + area(right) x count(right).
// The hierarchy's own tree splits at the median of one axis only, with hundreds of ties at
// the root; this one visits far fewer nodes per ray. Which tree is traversed does not
// change any answer (see TraceWorld). Ties in the sort go by sphere number, so the build
// is the same with every standard library.
Subtree build_sah(std::span<Subtree> items, std::vector<BinaryNode>& nodes) {
    if (items.size() == 1) {
        return items[0];
    }
    const std::size_t n = items.size();
    auto centre_order = [](int axis) {
        return [axis](const Subtree& a, const Subtree& b) {
            const double ca = a.box.axis(axis).min + a.box.axis(axis).max;
            const double cb = b.box.axis(axis).min + b.box.axis(axis).max;
            return ca != cb ? ca < cb : a.child > b.child;  // ~k: larger child, smaller k
        };
    };
    std::vector<double> right_area(n);
    double best_cost = std::numeric_limits<double>::infinity();
    int best_axis = 0;
    std::size_t best_split = n / 2;
    for (int axis = 0; axis < 3; ++axis) {
        std::sort(items.begin(), items.end(), centre_order(axis));
        Aabb right = items[n - 1].box;
        for (std::size_t i = n - 1; i > 0; --i) {
            right = box_union(right, items[i].box);
            right_area[i] = surface_area(right);
        }
        Aabb left = items[0].box;
        for (std::size_t i = 1; i < n; ++i) {
            const double cost = surface_area(left) * double(i) + right_area[i] * double(n - i);
            if (cost < best_cost) {
                best_cost = cost;
                best_axis = axis;
                best_split = i;
            }
            left = box_union(left, items[i].box);
        }
    }
    std::sort(items.begin(), items.end(), centre_order(best_axis));
    const Subtree left = build_sah(items.first(best_split), nodes);
    const Subtree right = build_sah(items.subspan(best_split), nodes);
    nodes.push_back(BinaryNode{{left.box, right.box}, {left.child, right.child}});
    return {static_cast<std::int32_t>(nodes.size() - 1), box_union(left.box, right.box)};
}

// Merges each binary node with inner descendants: up to Node::kWidth subtrees per node. stack_need
// receives at least the most entries a traversal below child can leave pending: a visit pushes at
// most all but one of the children it meets. empty_leaf fills the slots left over: a leaf whose
// sphere no ray hits.
template <class Node>
std::int32_t collapse(const std::vector<BinaryNode>& binary, std::int32_t child,
                      std::int32_t empty_leaf, std::vector<Node>& out, int& stack_need) {
    stack_need = 0;
    if (child < 0) {
        return child;
    }
    const BinaryNode& node = binary[static_cast<std::size_t>(child)];
    Subtree slots[Node::kWidth] = {{node.child[0], node.box[0]}, {node.child[1], node.box[1]}};
    int count = 2;
    // Open the inner child with the largest surface, the likeliest to be entered, until
    // the node is full.
    while (count < Node::kWidth) {
        int widest = -1;
        double widest_area = -1.0;
        for (int i = 0; i < count; ++i) {
            if (slots[i].child >= 0 && surface_area(slots[i].box) > widest_area) {
                widest = i;
                widest_area = surface_area(slots[i].box);
            }
        }
        if (widest < 0) {
            break;
        }
        const BinaryNode& inner = binary[static_cast<std::size_t>(slots[widest].child)];
        slots[widest] = {inner.child[0], inner.box[0]};
        slots[count++] = {inner.child[1], inner.box[1]};
    }
    const auto self = static_cast<std::int32_t>(out.size());
    out.emplace_back();
    for (int i = 0; i < Node::kWidth; ++i) {
        // An empty slot meets no ray with a direction; with a zero or NaN direction
        // every slot may, and the empty one then leads to a sphere that is never hit.
        std::int32_t flat_child = empty_leaf;
        float lo[3] = {INFINITY, INFINITY, INFINITY};
        float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        if (i < count) {
            int child_need = 0;
            flat_child = collapse(binary, slots[i].child, empty_leaf, out, child_need);
            stack_need = std::max(stack_need, count - 1 + child_need);
            for (int axis = 0; axis < 3; ++axis) {
                lo[axis] = widened_low(slots[i].box.axis(axis).min);
                hi[axis] = widened_high(slots[i].box.axis(axis).max);
            }
        }
        Node& flat = out[static_cast<std::size_t>(self)];
        flat.child[i] = flat_child;
        flat.leaves |= flat_child < 0 ? 1u << i : 0u;
        for (int axis = 0; axis < 3; ++axis) {
            flat.bounds[0][axis][i] = lo[axis];
            flat.bounds[1][axis][i] = hi[axis];
        }
    }
    return self;
}

}  // namespace

TraceWorld TraceWorld::flatten(const Bvh& bvh) {
    TraceWorld world;
    if (bvh.root() < 0 || !within_bounds_reach(bvh.bounding_box())) {
        return world;
    }
    LeafCollector collector(bvh, world.spheres_, world.sphere_materials_, world.materials_,
                            world.hoisted_);
    collector.walk(bvh.root());
    if (!collector.ok) {
        return TraceWorld{};
    }
    // A leaf is stored as ~sphere, and one more sphere fills the empty slots.
    CHECK_LT(world.spheres_.size(), static_cast<std::size_t>(INT32_MAX));
    std::vector<BinaryNode> binary;
    Subtree root;
    for (const Subtree& leaf : collector.leaves) {
        world.tree_spheres_.push_back(~leaf.child);
    }
    if (!collector.leaves.empty()) {
        binary.reserve(collector.leaves.size());
        root = build_sah(collector.leaves, binary);
    }
    // A NaN sphere: its discriminant is NaN, which the sphere test rejects.
    const auto empty_leaf = ~static_cast<std::int32_t>(world.spheres_.size());
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    world.spheres_.push_back(FlatSphere{{kNaN, kNaN, kNaN}, kNaN});
    world.sphere_materials_.push_back(0);
    int stack_need = 0;
    world.tree_.root = collapse(binary, root.child, empty_leaf, world.tree_.nodes, stack_need);
    int wide_stack_need = 0;
    world.wide_tree_.root =
        collapse(binary, root.child, empty_leaf, world.wide_tree_.nodes, wide_stack_need);
    world.valid_ = stack_need <= kStackCapacity && wide_stack_need <= kStackCapacity;
    // The widest hoisted sphere is the ground whose surface floors the column lists.
    for (const std::int32_t k : world.hoisted_) {
        const auto radius = [&](std::int32_t i) {
            return std::fabs(world.spheres_[static_cast<std::size_t>(i)].radius);
        };
        if (world.ground_ < 0 || radius(k) > radius(world.ground_)) {
            world.ground_ = k;
        }
    }
    world.columns_ = ColumnLists::build(world.spheres_, world.tree_spheres_, world.ground_);
    for (const Lanes widest : {Lanes::avx512, Lanes::avx2}) {
        if (world.use_lanes(widest)) {
            break;
        }
    }
    return world;
}

}  // namespace quilvane
