// SPDX-License-Identifier: BSD-3-Clause
// Plays an .oni file with the Point Cloud Library's ONIGrabber, as users of that library open a
// recording, and writes what it delivers for the first frames into a binary file that the
// Octave tests compare with the toolbox's own frames and points:
//
//   pcl_oni_read FILE.oni OUT FRAMES
//
// OUT holds, in the order they arrived, records of: kind (uint32: 0 a depth frame, 1 depth
// points, 2 coloured points, 3 points with intensity), frame ID (uint32), width, height (uint32),
// timestamp (uint64, µs), then for clouds width * height points of float32 x, y, z in PCL's axes and metres (NaN
// where there is no depth) and, for kinds 2 and 3, float32 r, g, b or float32 intensity per
// point. The grabber stamps no cloud with its frame: a cloud carries the frame ID and timestamp of
// the depth frame that arrived last before it (for points without colour, the one they are made
// of). It reads the file frame by frame (triggered, not streamed at the recorded rate, so that a
// loaded machine drops no frame) and stops when every kind the grabber offers arrived FRAMES
// times, after 8 * FRAMES reads, or after a read that brought nothing within 5 s once records came (it makes no IR clouds of a file with colour). The exit status is 0 when a depth frame and depth
// points arrived, 1 otherwise, 2 on a usage error.
#include <pcl/io/oni_grabber.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Cloud {
  std::uint32_t kind, frame, width, height;
  std::uint64_t stamp;
  std::vector<float> values;  // per point: x, y, z and the kind's extra values
};

class Collector {
 public:
  explicit Collector(unsigned wanted) : wanted_(wanted) {}

  template <class Point, class Extra>
  void add(std::uint32_t kind, const pcl::PointCloud<Point>& cloud, Extra extra) {
    Cloud out{kind, 0, cloud.width, cloud.height, 0, {}};
    for (const Point& p : cloud.points) {
      out.values.insert(out.values.end(), {p.x, p.y, p.z});
      extra(p, out.values);
    }
    keep(std::move(out));
  }
  void addDepthFrame(const openni_wrapper::DepthImage& depth) {
    keep(Cloud{0, depth.getFrameID(), 0, 0, depth.getTimeStamp(), {}});
  }
  // Waits until `kinds` kinds of record have each arrived `wanted` times (true), or until the
  // records of a read have come: the first within `first` (a busy machine may take long to
  // convert a frame), the others each within `quiet` of the one before (false).
  bool wait(std::size_t kinds, std::chrono::milliseconds first, std::chrono::milliseconds quiet) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::chrono::milliseconds idle = first;
    for (;;) {
      std::size_t complete = 0;
      for (const auto& count : counts_) complete += count.second >= wanted_;
      if (complete >= kinds) return true;
      const std::size_t before = arrived_;
      changed_.wait_for(lock, idle);
      if (arrived_ == before) return false;
      idle = quiet;
    }
  }
  std::size_t arrived() {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrived_;
  }
  // Whether depth frames and depth points came.
  bool done() {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_[0] > 0 && counts_[1] > 0;
  }
  void keep(Cloud record) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (record.kind == 0) {
      lastFrame_ = record.frame;
      lastStamp_ = record.stamp;
    } else {
      record.frame = lastFrame_;
      record.stamp = lastStamp_;
    }
    ++arrived_;
    changed_.notify_all();
    if (counts_[record.kind] >= wanted_) return;
    counts_[record.kind] += 1;
    clouds_.push_back(std::move(record));
  }
  bool write(const char* path) {
    std::lock_guard<std::mutex> lock(mutex_);
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    bool ok = true;
    for (const Cloud& c : clouds_) {
      const std::uint32_t head[4] = {c.kind, c.frame, c.width, c.height};
      ok = ok && std::fwrite(head, sizeof head, 1, file) == 1 && std::fwrite(&c.stamp, sizeof c.stamp, 1, file) == 1 &&
           std::fwrite(c.values.data(), sizeof(float), c.values.size(), file) == c.values.size();
    }
    return std::fclose(file) == 0 && ok;
  }

 private:
  const unsigned wanted_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint32_t, unsigned> counts_;
  std::vector<Cloud> clouds_;
  std::size_t arrived_ = 0;  // records, kept or not
  std::uint32_t lastFrame_ = 0;
  std::uint64_t lastStamp_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::atoi(argv[3]) <= 0) {
    std::fprintf(stderr, "usage: pcl_oni_read FILE.oni OUT FRAMES\n");
    return 2;
  }
  const unsigned frames = static_cast<unsigned>(std::atoi(argv[3]));
  Collector collector(frames);
  try {
    // Triggered: each start() reads the file's next frame. The grabber is never released: PCL
    // 1.13's device destructor races the device's own image thread (which walks the callbacks the
    // destructor clears) and crashed one run in seven on a busy machine; the program ends with
    // _Exit once its output is written instead.
    pcl::ONIGrabber& grabber = *new pcl::ONIGrabber(argv[1], false, false);
    std::size_t kinds = 1;
    using DepthFrame = void(const openni_wrapper::DepthImage::Ptr&);
    grabber.registerCallback(std::function<DepthFrame>(
        [&](const openni_wrapper::DepthImage::Ptr& depth) { collector.addDepthFrame(*depth); }));
    using Xyz = pcl::PointCloud<pcl::PointXYZ>;
    using Rgb = pcl::PointCloud<pcl::PointXYZRGBA>;
    using Ir = pcl::PointCloud<pcl::PointXYZI>;
    const auto none = [](const auto&, std::vector<float>&) {};
    if (grabber.providesCallback<void(const Xyz::ConstPtr&)>()) {
      grabber.registerCallback(std::function<void(const Xyz::ConstPtr&)>(
          [&](const Xyz::ConstPtr& cloud) { collector.add(1, *cloud, none); }));
      ++kinds;
    }
    if (grabber.providesCallback<void(const Rgb::ConstPtr&)>()) {
      grabber.registerCallback(std::function<void(const Rgb::ConstPtr&)>([&](const Rgb::ConstPtr& cloud) {
        collector.add(2, *cloud, [](const pcl::PointXYZRGBA& p, std::vector<float>& v) {
          v.insert(v.end(), {float(p.r), float(p.g), float(p.b)});
        });
      }));
      ++kinds;
    }
    if (grabber.providesCallback<void(const Ir::ConstPtr&)>()) {
      grabber.registerCallback(std::function<void(const Ir::ConstPtr&)>([&](const Ir::ConstPtr& cloud) {
        collector.add(3, *cloud, [](const pcl::PointXYZI& p, std::vector<float>& v) { v.push_back(p.intensity); });
      }));
      ++kinds;
    }
    bool complete = false;
    for (unsigned read = 0; read < 8 * frames && !complete; ++read) {
      const std::size_t before = collector.arrived();
      grabber.start();
      complete = collector.wait(kinds, std::chrono::seconds(5), std::chrono::milliseconds(100));
      if (before > 0 && collector.arrived() == before) break;  // nothing more: the file's end
    }
    complete = collector.done();
    if (!collector.write(argv[2])) {
      std::fprintf(stderr, "pcl_oni_read: cannot write %s\n", argv[2]);
      std::_Exit(1);
    }
    std::printf("pcl_oni_read: %zu kinds of record%s\n", kinds, complete ? "" : ", no depth points");
    std::fflush(stdout);
    std::_Exit(complete ? 0 : 1);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pcl_oni_read: %s\n", e.what());
    return 1;
  }
}
