/*
 * Derives the viewport vectors from position, angle and image size; run it again after changing
 * any of these, before using direction_through().
 */
#include "engine/scene/camera.h"

#include <cmath>
#include <numbers>

namespace quilvane {

void Camera::initialize() {
    // Dividing by 360 converts to radians and halves the angle: 90 degrees gives h = 1.
    const double h = std::tan(vfov * std::numbers::pi / 360.0);
    const double viewport_height = 2.0 * h;
    const double viewport_width = viewport_height * width / height;

    const Vec3 w = normalized(lookfrom - lookat);
    const Vec3 u = normalized(cross(vup, w));
    const Vec3 v = cross(w, u);

    viewport_u = viewport_width * u;
    viewport_v = viewport_height * -v;
    pixel_delta_u = viewport_u / width;
    pixel_delta_v = viewport_v / height;

    const Vec3 upper_left = lookfrom - w - viewport_u / 2.0 - viewport_v / 2.0;
    // Half a pixel step moves from the corner to the first pixel's centre.
    pixel00_loc = upper_left + 0.5 * (pixel_delta_u + pixel_delta_v);
}

}  // namespace quilvane
