#pragma once

#include <cstdint>

#include "engine/scene/vec3.h"

namespace quilvane {

// Pinhole camera: every primary ray starts at lookfrom.
struct Camera {
    std::int32_t width = 1920;
    std::int32_t height = 1080;
    double vfov = 20.0;  // vertical field of view, degrees
    Vec3 lookfrom{13.0, 2.0, 3.0};
    Vec3 lookat{0.0, 0.0, 0.0};
    Vec3 vup{0.0, 1.0, 0.0};

    // Derived by initialize().
    Vec3 viewport_u;
    Vec3 viewport_v;
    Vec3 pixel_delta_u;
    Vec3 pixel_delta_v;
    Vec3 pixel00_loc;

    void initialize();

    // Unnormalised direction of the primary ray through the fractional pixel (sx, sy).
    Vec3 direction_through(double sx, double sy) const {
        return pixel00_loc + sx * pixel_delta_u + sy * pixel_delta_v - lookfrom;
    }
};

}  // namespace quilvane
