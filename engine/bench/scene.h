#pragma once

#include <memory>

#include "engine/scene/camera.h"
#include "engine/scene/hittable.h"
#include "engine/trace/trace_world.h"

namespace quilvane {

struct Scene {
    HittableList list;                // owns every primitive, in insertion order
    std::shared_ptr<Hittable> world;  // the hierarchy over list
    Camera camera;
    TraceWorld trace;  // flattened copy of world for the render's hot path
};

// The fixed benchmark scene: checkered ground, 22 x 22 grid of small spheres from a
// generator seeded with 42, three large spheres and a light.
Scene build_benchmark_scene();

}  // namespace quilvane
