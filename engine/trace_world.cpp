/*
 * Turns a bounding-box hierarchy of spheres into flat arrays of nodes, spheres and materials, and
 * traces light paths over them. flatten() lays the arrays out depth first and sets the valid flag
 * only at its end, so an empty hierarchy or an object or material it cannot translate yields an
 * invalid world. nearest_hit() starts at node 0 without checking that there is one, so it needs a
 * valid world. ray_color() calls it for each stretch of a path, goes from the sphere hit to its
 * material, and draws the next direction from the caller's random generator.
 */
#include "engine/trace_world.h"

#include <cmath>
#include <unordered_map>

#include "engine/bvh.h"
#include "engine/material.h"
#include "engine/sky.h"

namespace quilvane {

namespace {

// The casts are tried in turn; a class that none matches, or a null pointer, gives false with out
// untouched, and flatten() then gives up the whole world.
bool flatten_material(const quilvane::Material* m, TraceWorld::Material& out) {
    using Kind = TraceWorld::Kind;
    if (const auto* l = dynamic_cast<const Lambertian*>(m)) {
        out = {Kind::lambertian, l->albedo, {}, 0.0};
    } else if (const auto* me = dynamic_cast<const Metal*>(m)) {
        out = {Kind::metal, me->albedo, {}, me->fuzz};
    } else if (const auto* d = dynamic_cast<const Dielectric*>(m)) {
        out = {Kind::dielectric, {}, {}, d->refraction_index};
    } else if (const auto* e = dynamic_cast<const Emissive*>(m)) {
        out = {Kind::emissive, e->emit, {}, 0.0};
    } else if (const auto* c = dynamic_cast<const CheckerBoard*>(m)) {
        out = {Kind::checker, c->even, c->odd, c->scale};
    } else {
        return false;
    }
    return true;
}

}  // namespace

TraceWorld TraceWorld::flatten(const Bvh& bvh) {
    TraceWorld world;
    const auto& source = bvh.nodes();
    if (bvh.root() < 0) {
        return world;
    }
    world.nodes_.reserve(source.size());
    std::unordered_map<const quilvane::Material*, std::uint32_t> material_index;

    // Depth-first, left first: the left child of node i is node i + 1.
    struct Pending {
        std::int32_t source;
        std::int32_t parent;  // node whose right-child index this one fills, or -1
    };
    std::vector<Pending> stack{{bvh.root(), -1}};
    while (!stack.empty()) {
        const Pending item = stack.back();
        stack.pop_back();
        const BvhNode& src = source[static_cast<std::size_t>(item.source)];
        const auto index = static_cast<std::int32_t>(world.nodes_.size());
        // The right child's place is known only once the whole left subtree is laid out, so the
        // parent is patched here. With two leaves under the root, the root is node 0, the left
        // leaf 1 and the right leaf 2, and nodes_[0].right becomes 2.
        if (item.parent >= 0) {
            world.nodes_[static_cast<std::size_t>(item.parent)].right = index;
        }
        Node node{};
        node.lo[0] = src.box.x.min;
        node.lo[1] = src.box.y.min;
        node.lo[2] = src.box.z.min;
        node.hi[0] = src.box.x.max;
        node.hi[1] = src.box.y.max;
        node.hi[2] = src.box.z.max;
        if (src.object != nullptr) {
            const auto* sphere = dynamic_cast<const quilvane::Sphere*>(src.object);
            if (sphere == nullptr) {
                return TraceWorld{};
            }
            const quilvane::Material* mat = sphere->material().get();
            // A material shared by several spheres is stored once. The index is the array's size
            // before the push below, so the two must stay in step.
            auto [it, inserted] = material_index.try_emplace(
                mat, static_cast<std::uint32_t>(world.materials_.size()));
            if (inserted) {
                Material flat;
                if (!flatten_material(mat, flat)) {
                    return TraceWorld{};
                }
                world.materials_.push_back(flat);
            }
            node.sphere = static_cast<std::int32_t>(world.spheres_.size());
            world.spheres_.push_back(Sphere{sphere->center(), sphere->radius(),
                                            sphere->radius() * sphere->radius(), it->second});
            world.nodes_.push_back(node);
        } else {
            world.nodes_.push_back(node);
            // Pushed right first so that the left subtree is laid out next.
            stack.push_back({src.right, index});
            stack.push_back({src.left, -1});
        }
    }
    world.valid_ = true;
    return world;
}

bool TraceWorld::nearest_hit(const Ray& ray, double tmin, double tmax, Hit& hit) const {
    // Per-ray constants of the slab test and the sphere test.
    const double inv[3] = {1.0 / ray.direction.x, 1.0 / ray.direction.y, 1.0 / ray.direction.z};
    const double org[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const bool neg[3] = {!(inv[0] >= 0.0), !(inv[1] >= 0.0), !(inv[2] >= 0.0)};
    const double a = dot(ray.direction, ray.direction);

    double closest = tmax;
    bool found = false;
    std::int32_t stack[64];
    int sp = 0;
    std::int32_t index = 0;
    const Node* nodes = nodes_.data();
    const Sphere* spheres = spheres_.data();
    for (;;) {
        const Node& node = nodes[index];
        double lo = tmin;
        // Starting from the best hit so far rejects boxes that lie wholly beyond it.
        double hi = closest;
        bool inside = true;
        for (int axis = 0; axis < 3; ++axis) {
            const double t0 = (node.lo[axis] - org[axis]) * inv[axis];
            const double t1 = (node.hi[axis] - org[axis]) * inv[axis];
            const double near = neg[axis] ? t1 : t0;
            const double far = neg[axis] ? t0 : t1;
            // A ray parallel to a slab with its origin exactly on the plane gives 0 times
            // infinity, a NaN. Both comparisons are then false and the interval stays as it was,
            // so keep the operands in this order.
            lo = near > lo ? near : lo;
            hi = far < hi ? far : hi;
            if (!(hi > lo)) {
                inside = false;
                break;
            }
        }
        if (inside) {
            if (node.sphere < 0) {
                // The right child waits on the stack while the walk steps to the left one, which
                // flatten() placed directly after its parent.
                stack[sp++] = node.right;
                ++index;
                continue;
            }
            const Sphere& s = spheres[node.sphere];
            const Vec3 oc = s.center - ray.origin;
            const double h = dot(ray.direction, oc);
            const double c = dot(oc, oc) - s.radius_sq;
            // The roots are (h - sq) / a and (h + sq) / a. From the origin along (0, 0, -1)
            // towards a unit sphere at (0, 0, -3): a = 1, h = 3, c = 8, the discriminant is 1 and
            // the roots are 2 and 4.
            const double discriminant = h * h - a * c;
            if (discriminant >= 0.0) {
                const double sq = std::sqrt(discriminant);
                double root = (h - sq) / a;
                // The far root matters when the ray starts inside the sphere, where the near one
                // lies behind it.
                if (root <= tmin || root >= closest) {
                    root = (h + sq) / a;
                }
                // Strict, so at equal distance the sphere found first is kept.
                if (root > tmin && root < closest) {
                    closest = root;
                    hit = Hit{root, node.sphere};
                    found = true;
                }
            }
        }
        if (sp == 0) {
            return found;
        }
        index = stack[--sp];
    }
}

Vec3 TraceWorld::ray_color(const Ray& initial, int depth, Rng& rng) const {
    // The recursive definition is colour = emitted + attenuation x colour(scattered).
    // Only lights emit, and they end the path, so the colour is the product of the
    // attenuations with the path's end colour; the attenuations are kept and applied
    // innermost first, the recursion's own order of operations.
    Vec3 attenuations[max_depth];
    int bounces = 0;
    Vec3 end;  // black unless the path ends at the sky or a light
    Ray ray = initial;
    for (; depth > 0; --depth) {
        Hit hit;
        // The lower limit of 0.001 keeps a scattered ray from hitting the surface it has just
        // left.
        if (!nearest_hit(ray, 0.001, 1e30, hit)) {
            end = sky_color(ray.direction);
            break;
        }
        const Sphere& s = spheres_[static_cast<std::size_t>(hit.sphere)];
        const Material& m = materials_[s.material];
        const Vec3 p = ray.at(hit.t);
        const Vec3 outward = (p - s.center) / s.radius;
        const bool front_face = dot(ray.direction, outward) < 0.0;
        const Vec3 normal = front_face ? outward : -outward;

        Vec3 direction;
        Vec3 attenuation;
        switch (m.kind) {
            case Kind::lambertian:
                direction = diffuse_direction(normal, rng);
                attenuation = m.a;
                break;
            case Kind::checker:
                attenuation = checker_is_odd(m.s, p) ? m.b : m.a;
                direction = diffuse_direction(normal, rng);
                break;
            case Kind::metal: {
                const Vec3 reflected = reflect(normalized(ray.direction), normal);
                // Drawn before the absorption test, so an absorbed ray uses up random numbers too.
                const Vec3 rv = random_unit_vector(rng);
                direction = normalized(reflected) + m.s * rv;
                attenuation = m.a;
                if (!(dot(direction, normal) > 0.0)) {
                    // The loop's own decrement takes depth to -1 and ends it; a break would leave
                    // only the switch and record a bounce.
                    depth = 0;  // absorbed: the path ends black
                    continue;
                }
                break;
            }
            case Kind::dielectric: {
                attenuation = Vec3{1.0, 1.0, 1.0};
                const double eta = front_face ? 1.0 / m.s : m.s;
                const Vec3 u = normalized(ray.direction);
                // Rounding can push the cosine just above 1, which would make the square root
                // below a NaN.
                const double cos_theta = std::fmin(dot(-u, normal), 1.0);
                const double sin_theta = std::sqrt(1.0 - cos_theta * cos_theta);
                // Leaving a material of index 1.5 with a sine of 0.8 gives 1.2, so the ray must
                // reflect, and no random number is drawn.
                if (eta * sin_theta > 1.0 || reflectance(cos_theta, eta) > random_unit(rng)) {
                    direction = reflect(u, normal);
                } else {
                    direction = refract(u, normal, eta);
                }
                break;
            }
            case Kind::emissive:
                end = m.a;
                depth = 0;
                continue;
        }
        attenuations[bounces++] = attenuation;
        ray = Ray{p, direction};
    }
    Vec3 color = end;
    // Without a bounce the end colour is returned as it is.
    while (bounces > 0) {
        color = attenuations[--bounces] * color;
    }
    return color;
}

}  // namespace quilvane
