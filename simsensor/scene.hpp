// SPDX-License-Identifier: BSD-3-Clause
// Scene of known geometry seen by the simulated RGB-D sensor.
//
// Pure, header-only and deterministic: the module renders its frames with these functions, and
// tests or tools include this header to compute the expected depth, colour or IR value of any
// pixel for a given (sensor, frame, resolution, mirror, viewpoint).
//
// Coordinates are OpenNI real-world coordinates in millimetres: X to the right, Y up, Z forward,
// the depth (and IR) camera at the origin. The colour camera sits kColorCameraOffsetMm to the right.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace rgbd_sim {

// Pinhole model matching exactly the field of view reported by the depth node, with OpenNI's
// projective convention: realX = (u/xres - 0.5) * Z * 2 * tan(hFOV/2),
//                        realY = (0.5 - v/yres) * Z * 2 * tan(vFOV/2).
constexpr double kTanHalfHFov = 0.56;
constexpr double kTanHalfVFov = 0.42;
inline double horizontalFov() { return 2.0 * std::atan(kTanHalfHFov); }
inline double verticalFov() { return 2.0 * std::atan(kTanHalfVFov); }

constexpr double kColorCameraOffsetMm = 25.0;  // colour camera position: (+25, 0, 0)
constexpr double kFloorY = -1000.0;            // floor plane Y = -1000
constexpr double kFloorTileMm = 400.0;         // checkerboard tile edge on the floor
constexpr double kSphereRadius = 350.0;
constexpr double kSphereY = -500.0;
constexpr std::uint16_t kDeviceMaxDepth = 10000;
constexpr std::uint16_t kMaxIr = 1023;

inline double wallZ(int sensor) { return 4000.0 + 500.0 * sensor; }
inline double sphereZ(int sensor) { return 2500.0 + 300.0 * sensor; }
// The sphere slides to the right by 50 mm per frame and wraps every 32 frames.
inline double sphereX(std::uint32_t frame) { return -800.0 + 50.0 * static_cast<double>(frame % 32u); }

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

enum class Surface { None, Floor, Wall, Sphere };

struct Hit {
  Surface surface = Surface::None;
  double x = 0, y = 0, z = 0;    // hit point
  double distance = 0;           // from the camera centre
  double shade = 1.0;            // Lambert term for a light at the camera
};

// What a camera sees: which sensor's scene, at which frame, through which image size.
struct View {
  int sensor = 0;
  std::uint32_t frame = 1;
  int width = 640;
  int height = 480;
  bool mirror = false;
  double originX = 0.0;  // camera centre X: 0 for depth/IR, kColorCameraOffsetMm for colour
};

// Ray through pixel (u, v) with direction scaled so that its Z component is 1.
inline Hit trace(const View& view, int u, int v) {
  const int column = view.mirror ? view.width - 1 - u : u;
  const double dx = (static_cast<double>(column) / view.width - 0.5) * 2.0 * kTanHalfHFov;
  const double dy = (0.5 - static_cast<double>(v) / view.height) * 2.0 * kTanHalfVFov;
  const double ox = view.originX;
  Hit hit;
  double best = 1e30;

  const double tWall = wallZ(view.sensor);
  best = tWall;
  hit.surface = Surface::Wall;

  if (dy < 0.0) {
    const double tFloor = kFloorY / dy;
    if (tFloor < best) {
      best = tFloor;
      hit.surface = Surface::Floor;
    }
  }

  // |o + t d - c|^2 = r^2
  const double cx = sphereX(view.frame) - ox, cy = kSphereY, cz = sphereZ(view.sensor);
  const double a = dx * dx + dy * dy + 1.0;
  const double b = -2.0 * (dx * cx + dy * cy + cz);
  const double c = cx * cx + cy * cy + cz * cz - kSphereRadius * kSphereRadius;
  const double disc = b * b - 4.0 * a * c;
  if (disc >= 0.0) {
    const double t = (-b - std::sqrt(disc)) / (2.0 * a);
    if (t > 0.0 && t < best) {
      best = t;
      hit.surface = Surface::Sphere;
      const double nx = (dx * t - cx) / kSphereRadius, ny = (dy * t - cy) / kSphereRadius,
                   nz = (t - cz) / kSphereRadius;
      const double len = std::sqrt(a);
      hit.shade = std::max(0.0, -(nx * dx + ny * dy + nz) / len);
    }
  }
  hit.x = ox + dx * best;
  hit.y = dy * best;
  hit.z = best;
  hit.distance = best * std::sqrt(a);
  return hit;
}

// Depth in mm (Z, rounded), 0 ("no sample") beyond the device's maximum depth.
inline std::uint16_t depthAt(const View& view, int u, int v) {
  const Hit hit = trace(view, u, v);
  if (hit.z > kDeviceMaxDepth) return 0;
  return static_cast<std::uint16_t>(std::lround(hit.z));
}

inline bool isLightFloorTile(const Hit& hit) {
  const long tx = static_cast<long>(std::floor(hit.x / kFloorTileMm));
  const long tz = static_cast<long>(std::floor(hit.z / kFloorTileMm));
  return ((tx + tz) & 1L) == 0;
}

inline Rgb wallColor(int sensor) {
  static constexpr Rgb kWalls[4] = {{70, 110, 200}, {80, 170, 90}, {190, 80, 70}, {170, 150, 60}};
  return kWalls[sensor % 4];
}

inline Rgb colorAt(const View& view, int u, int v) {
  const Hit hit = trace(view, u, v);
  switch (hit.surface) {
    case Surface::Floor:
      return isLightFloorTile(hit) ? Rgb{210, 210, 210} : Rgb{60, 60, 60};
    case Surface::Sphere: {
      const double s = 0.25 + 0.75 * hit.shade;
      return Rgb{static_cast<std::uint8_t>(std::lround(230 * s)),
                 static_cast<std::uint8_t>(std::lround(140 * s)),
                 static_cast<std::uint8_t>(std::lround(40 * s))};
    }
    default:
      return wallColor(view.sensor);
  }
}

// IR intensity: albedo times inverse-square fall-off with distance, clipped to 10 bits.
inline std::uint16_t irAt(const View& view, int u, int v) {
  const Hit hit = trace(view, u, v);
  double albedo = 0.7;
  if (hit.surface == Surface::Floor) albedo = isLightFloorTile(hit) ? 1.0 : 0.5;
  if (hit.surface == Surface::Sphere) albedo = 0.9;
  const double value = 4.0e9 * albedo / (hit.distance * hit.distance);
  return static_cast<std::uint16_t>(std::min<double>(kMaxIr, std::lround(value)));
}

// Grey value used for the colour node's 8-bit grayscale format (ITU-R BT.601 luma).
inline std::uint8_t lumaOf(Rgb c) {
  return static_cast<std::uint8_t>(std::lround(0.299 * c.r + 0.587 * c.g + 0.114 * c.b));
}

}  // namespace rgbd_sim
