// SPDX-License-Identifier: BSD-3-Clause
// The recording checker on a 1 GiB recording against reading the same file once, both from the
// page cache. The recording is made from a seed recording of the build: its header and node
// records, then its frame records repeated up to the size, then its end record.
// After the runs the checker's time is printed per GiB and as a multiple of the read.
// The bundled recording is checked as it is and as a copy whose nodes name no codec, so that the
// checker walks the same records without counting the samples of the compressed frames: the
// difference is what the frame count costs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ratio_reporter.hpp"
#include "recording/recording_check.hpp"

namespace {

constexpr std::uint64_t kTargetSize = 1ull << 30;

using Bytes = std::vector<unsigned char>;

std::uint32_t get32(const Bytes& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}

std::string make_large_recording() {
  std::ifstream in(std::string(RGBD_SEED_DIR) + "/all_streams.oni", std::ios::binary);
  const Bytes seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (seed.size() < 24) return {};
  struct Span {
    std::size_t begin, end;
    std::uint32_t type;
  };
  std::vector<Span> records;
  for (std::size_t pos = 24; pos + 28 <= seed.size();) {
    const std::size_t size = std::size_t(get32(seed, pos + 12)) + get32(seed, pos + 16);
    records.push_back({pos, pos + size, get32(seed, pos + 4)});
    pos += size;
  }
  const std::string path = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : "/tmp") +
                           "/rgbd_bench_recording_" + std::to_string(::getpid()) + ".oni";
  std::ofstream out(path, std::ios::binary);
  auto write = [&](std::size_t begin, std::size_t end, bool clear_undo, bool clear_seek_table) {
    Bytes record(seed.begin() + begin, seed.begin() + end);
    if (clear_undo) std::memset(&record[20], 0, 8);  // repeated frames undo nothing
    if (clear_seek_table) std::memset(&record[get32(record, 12) - 8], 0, 8);
    out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    return record.size();
  };
  std::uint64_t written = 24;
  out.write(reinterpret_cast<const char*>(seed.data()), 24);
  for (const Span& r : records) {
    if (r.type == 10 || r.type == 11) break;
    written += write(r.begin, r.end, false, r.type == 13);
  }
  while (written < kTargetSize) {
    for (const Span& r : records) {
      if (r.type == 10) written += write(r.begin, r.end, true, false);
    }
  }
  for (const Span& r : records) {
    if (r.type == 11) write(r.begin, r.end, false, false);
  }
  return out ? path : std::string();
}

const std::string& recording() {
  static const std::string path = make_large_recording();
  return path;
}

// The bundled recording with every node's codec set to uncompressed.
std::string make_uncounted_copy() {
  std::ifstream in(RGBD_BUNDLED_RECORDING, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t pos = 24; pos + 28 <= b.size();) {
    if (get32(b, pos + 4) == 13) std::memcpy(&b[pos + 32 + get32(b, pos + 28) + 4], "NONE", 4);
    pos += std::size_t(get32(b, pos + 12)) + get32(b, pos + 16);
  }
  const std::string path = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : "/tmp") +
                           "/rgbd_bench_uncounted_" + std::to_string(::getpid()) + ".oni";
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return out ? path : std::string();
}

const std::string& uncounted_copy() {
  static const std::string path = make_uncounted_copy();
  return path;
}

void check_each(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    const rgbd::FileCheck check = rgbd::files::check_recording(path.c_str());
    if (!check.ok) {
      state.SkipWithError(check.message);
      break;
    }
  }
}

void BM_CheckBundled(benchmark::State& state) { check_each(state, RGBD_BUNDLED_RECORDING); }
void BM_CheckBundledFramesUncounted(benchmark::State& state) { check_each(state, uncounted_copy()); }

void BM_ReadFileOnce(benchmark::State& state) {
  std::vector<char> buffer(1 << 20);
  std::uint64_t total = 0;
  for (auto _ : state) {
    const int fd = ::open(recording().c_str(), O_RDONLY);
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<std::uint64_t>(n);
    ::close(fd);
  }
  benchmark::DoNotOptimize(total);
  state.SetBytesProcessed(static_cast<std::int64_t>(total));
}

void BM_CheckRecording(benchmark::State& state) {
  for (auto _ : state) {
    const rgbd::FileCheck check = rgbd::files::check_recording(recording().c_str());
    if (!check.ok) {
      state.SkipWithError(check.message);
      break;
    }
  }
}

}  // namespace

BENCHMARK(BM_ReadFileOnce)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK(BM_CheckRecording)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK(BM_CheckBundled)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK(BM_CheckBundledFramesUncounted)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(false);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (recording().empty()) {
    std::fprintf(stderr, "bench_recording_check: cannot make the recording (build the seeds first)\n");
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double read = reporter.time_of("BM_ReadFileOnce");
  const double check = reporter.time_of("BM_CheckRecording");
  struct stat st;
  const double gib = ::stat(recording().c_str(), &st) == 0 ? double(st.st_size) / double(1ull << 30) : 1.0;
  std::printf("recording check: %.2f ms per GiB, reading the file once: %.1f ms per GiB; check / read = %.4f\n",
              check * 1e3 / gib, read * 1e3 / gib, check / read);
  const double bundled = reporter.time_of("BM_CheckBundled");
  const double uncounted = reporter.time_of("BM_CheckBundledFramesUncounted");
  std::printf("bundled recording: checked in %.2f ms, %.2f ms without counting its compressed frames; ratio = %.1f\n",
              bundled * 1e3, uncounted * 1e3, bundled / uncounted);
  ::unlink(recording().c_str());
  ::unlink(uncounted_copy().c_str());
  return 0;
}
