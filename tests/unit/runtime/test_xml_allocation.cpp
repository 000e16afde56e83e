// SPDX-License-Identifier: BSD-3-Clause
// The XML route when memory runs out inside OpenNI: the open is refused with rgbd:outOfMemory,
// nothing of it stays live and no descriptor on the XML file stays open. This program replaces
// operator new so that allocations from a given size up fail while a test asks for it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "runtime/sensor_runtime.hpp"

namespace {
std::atomic<std::size_t> g_fail_from{0};  // 0: every allocation is served
}  // namespace

void* operator new(std::size_t size) {
  const std::size_t limit = g_fail_from.load();
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace runtime = rgbd::runtime;

const bool environment_set = [] {
  setenv("OPEN_NI_INSTALL_PATH", RGBD_OPENNI_PREFIX, 1);
  setenv("RGBD_SIM_SENSORS", "1", 1);
  setenv("RGBD_SIM_PACING", "fast", 1);
  return true;
}();

int descriptors_on(const std::string& path) {
  char wanted[PATH_MAX];
  if (realpath(path.c_str(), wanted) == nullptr) return -1;
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  while (const dirent* entry = readdir(fds)) {
    char link[320], target[PATH_MAX] = {0};
    std::snprintf(link, sizeof link, "/proc/self/fd/%s", entry->d_name);
    if (readlink(link, target, sizeof target - 1) > 0 && std::strcmp(target, wanted) == 0) ++count;
  }
  closedir(fds);
  return count;
}

TEST(XmlRoute, RunningOutOfMemoryInsideOpenNILeavesNoOpenAndNoDescriptor) {
  // A valid configuration of about 1 MB: OpenNI's parser takes the whole file in one allocation,
  // while every node of it is small.
  // In a folder of its own: runs at the same time must not share the file.
  std::string folder = ::testing::TempDir() + "rgbd_xml_allocation_XXXXXX";
  ASSERT_NE(mkdtemp(&folder[0]), nullptr);
  const std::string xml = folder + "/large_config.xml";
  {
    std::ofstream out(xml);
    out << "<OpenNI><ProductionNodes>\n";
    for (int i = 0; i < 40000; ++i) out << "<!-- padding padding -->\n";
    out << "</ProductionNodes></OpenNI>\n";
  }
  ASSERT_EQ(descriptors_on(xml), 0);
  const rgbd::SensorObjects objects = runtime::allocate_open(true);
  ASSERT_NE(objects.context, nullptr);

  g_fail_from = 512 * 1024;
  const rgbd::OpenOutcome outcome = runtime::open_from_xml(objects, xml.c_str());
  g_fail_from = 0;

  EXPECT_TRUE(outcome.refused);
  EXPECT_STREQ(outcome.error_id, "rgbd:outOfMemory");
  EXPECT_EQ(descriptors_on(xml), 0);
  runtime::close(objects, rgbd::NodeFlags{true, true, true, true, true, true}, true);
  EXPECT_EQ(runtime::live_count(), 0);

  // Served again, the same file opens (it names no node, so the context has only a user node).
  const rgbd::SensorObjects again = runtime::allocate_open(true);
  const rgbd::OpenOutcome second = runtime::open_from_xml(again, xml.c_str());
  EXPECT_FALSE(second.refused) << second.message;
  runtime::close(again, second.flags, second.status == XN_STATUS_OK);
  EXPECT_EQ(descriptors_on(xml), 0);
  std::remove(xml.c_str());
  rmdir(folder.c_str());
}

}  // namespace
