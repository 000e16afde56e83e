// SPDX-License-Identifier: BSD-3-Clause
// The reference of the loop benchmarks: what a plain C++ program on OpenNI does, with none of the
// toolbox's code.
//   plain_openni_loop SENSORS ITERATIONS wait|loop
// Opens the depth and image nodes of the first SENSORS sensors at 640x480, 30 fps, in one
// context, starts them, and after half a second of warm-up iterations times ITERATIONS of
//   wait  xnWaitAndUpdateAll alone;
//   loop  xnWaitAndUpdateAll, then for every sensor a memcpy of its colour and depth maps into
//         buffers the program keeps, and the depth map's conversion to real-world points by
//         xnConvertProjectiveToRealWorld (projective points filled from the map, both point
//         arrays kept).
// Prints the seconds per iteration on one line; on failure a message on stderr and exit status 1.
#include <XnOpenNI.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int fail(const char* what, XnStatus status) {
  std::fprintf(stderr, "plain_openni_loop: %s: %s\n", what, xnGetStatusString(status));
  return 1;
}

// The first `count` nodes of one type, created in the context.
XnStatus create_nodes(XnContext* context, XnProductionNodeType type, int count, std::vector<XnNodeHandle>& nodes) {
  XnNodeInfoList* list = nullptr;
  XnStatus status = xnEnumerateProductionTrees(context, type, nullptr, &list, nullptr);
  if (status != XN_STATUS_OK) return status;
  XnNodeInfoListIterator it = xnNodeInfoListGetFirst(list);
  for (int k = 0; k < count && status == XN_STATUS_OK; ++k, it = xnNodeInfoListGetNext(it)) {
    if (!xnNodeInfoListIteratorIsValid(it)) {
      status = XN_STATUS_NO_NODE_PRESENT;
      break;
    }
    XnNodeHandle node = nullptr;
    status = xnCreateProductionTree(context, xnNodeInfoListGetCurrent(it), &node);
    if (status == XN_STATUS_OK) {
      XnMapOutputMode mode{640, 480, 30};
      status = xnSetMapOutputMode(node, &mode);
      nodes.push_back(node);
    }
  }
  xnNodeInfoListFree(list);
  return status;
}

// What the program keeps between frames for one sensor.
struct Kept {
  std::vector<XnUInt8> rgb;
  std::vector<XnDepthPixel> depth;
  std::vector<XnPoint3D> projective, real_world;
};

XnStatus copy_and_convert(XnNodeHandle image, XnNodeHandle depth, Kept& kept) {
  XnMapOutputMode mode{};
  xnGetMapOutputMode(depth, &mode);
  const std::size_t w = mode.nXRes, h = mode.nYRes, n = w * h;
  kept.rgb.resize(xnGetDataSize(image));
  kept.depth.resize(n);
  kept.projective.resize(n);
  kept.real_world.resize(n);
  std::memcpy(kept.rgb.data(), xnGetImageMap(image), kept.rgb.size());
  std::memcpy(kept.depth.data(), xnGetDepthMap(depth), n * sizeof(XnDepthPixel));
  for (std::size_t y = 0, k = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x, ++k) {
      kept.projective[k] = XnPoint3D{float(x), float(y), float(kept.depth[k])};
    }
  }
  return xnConvertProjectiveToRealWorld(depth, XnUInt32(n), kept.projective.data(), kept.real_world.data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::string(argv[3]) != "wait" && std::string(argv[3]) != "loop")) {
    std::fprintf(stderr, "usage: plain_openni_loop SENSORS ITERATIONS wait|loop\n");
    return 1;
  }
  const int sensors = std::atoi(argv[1]);
  const long iterations = std::atol(argv[2]);
  const bool loop = std::string(argv[3]) == "loop";

  XnContext* context = nullptr;
  XnStatus status = xnInit(&context);
  if (status != XN_STATUS_OK) return fail("xnInit", status);
  std::vector<XnNodeHandle> depth, image;
  if ((status = create_nodes(context, XN_NODE_TYPE_DEPTH, sensors, depth)) != XN_STATUS_OK) {
    return fail("depth nodes", status);
  }
  if ((status = create_nodes(context, XN_NODE_TYPE_IMAGE, sensors, image)) != XN_STATUS_OK) {
    return fail("image nodes", status);
  }
  if ((status = xnStartGeneratingAll(context)) != XN_STATUS_OK) return fail("xnStartGeneratingAll", status);

  std::vector<Kept> kept(sensors);
  auto iteration = [&]() -> XnStatus {
    XnStatus s = xnWaitAndUpdateAll(context);
    for (int k = 0; loop && k < sensors && s == XN_STATUS_OK; ++k) s = copy_and_convert(image[k], depth[k], kept[k]);
    return s;
  };
  // Warm-up: a fresh process's first few hundred frames are slower (its heap and caches settle).
  using clock = std::chrono::steady_clock;
  const auto warm_until = clock::now() + std::chrono::milliseconds(500);
  for (int k = 0; k < 20 || clock::now() < warm_until; ++k) {
    if ((status = iteration()) != XN_STATUS_OK) return fail("warm-up", status);
  }
  const auto start = clock::now();
  for (long i = 0; i < iterations; ++i) {
    if ((status = iteration()) != XN_STATUS_OK) return fail("iteration", status);
  }
  const double seconds = std::chrono::duration<double>(clock::now() - start).count();
  std::printf("%.9g\n", seconds / double(iterations > 0 ? iterations : 1));

  for (XnNodeHandle node : depth) xnProductionNodeRelease(node);
  for (XnNodeHandle node : image) xnProductionNodeRelease(node);
  xnContextRelease(context);
  return 0;
}
