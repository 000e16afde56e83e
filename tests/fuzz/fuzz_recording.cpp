// SPDX-License-Identifier: BSD-3-Clause
// libFuzzer target: the recording checker, and the playback it guards. Every input the checker
// passes is written to a file and played through OpenNI by playback_probe in a child process; a
// child that dies by a signal or hangs is a crash of this target, so that the input is kept and
// the checker can be taught to refuse it.
// Environment: RGBD_FUZZ_PROBE (path of playback_probe; without it only the checker is fuzzed),
// RGBD_FUZZ_DIR (where the input file is written).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "recording/recording_check.hpp"

// Fuzzing the probe's verdict alone (RGBD_FUZZ_UNCHECKED=1) shows that the harness finds what the
// checker refuses; it is for checking the harness, not for fuzz runs.
static bool unchecked() {
  static const bool value = std::getenv("RGBD_FUZZ_UNCHECKED") != nullptr;
  return value;
}

namespace {

bool write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done == size;
}

// The probe in its serving mode, started once: OpenNI's modules are loaded once, and every input
// is played in a child that the probe forks.
class Probe {
 public:
  explicit Probe(const char* program) : program_(program) { start(); }

  // "ok", or what went wrong. A probe that died is started again and given the input once more,
  // so that only an input that kills it twice counts.
  std::string play(const std::string& file) {
    std::string answer = ask(file);
    if (answer.empty()) {
      stop();
      start();
      answer = ask(file);
    }
    return answer.empty() ? "the probe itself died, twice" : answer;
  }

 private:
  void start() {
    int to_probe[2], from_probe[2];
    if (::pipe2(to_probe, O_CLOEXEC) != 0 || ::pipe2(from_probe, O_CLOEXEC) != 0) std::abort();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(to_probe[0], 0);
      ::dup2(from_probe[1], 1);
      const int null_fd = ::open("/dev/null", O_WRONLY);
      if (null_fd >= 0) ::dup2(null_fd, 2);
      // glibc's checking allocator turns a damaged heap into an abort instead of a later surprise.
      const char* checking_malloc = "/usr/lib/x86_64-linux-gnu/libc_malloc_debug.so.0";
      if (::access(checking_malloc, R_OK) == 0) {
        ::setenv("LD_PRELOAD", checking_malloc, 1);
        ::setenv("GLIBC_TUNABLES", "glibc.malloc.check=3", 1);
      }
      ::execl(program_, program_, "--serve", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    pid_ = pid;
    ::close(to_probe[0]);
    ::close(from_probe[1]);
    requests_ = ::fdopen(to_probe[1], "w");
    answers_ = ::fdopen(from_probe[0], "r");
  }

  void stop() {
    std::fclose(requests_);
    std::fclose(answers_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    std::fprintf(stderr, "fuzz: the probe ended (%s %d); starting it again\n",
                 WIFSIGNALED(status) ? "signal" : "exit status", WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
  }

  // The probe's answer, or empty when it died.
  std::string ask(const std::string& file) {
    std::fprintf(requests_, "%s\n", file.c_str());
    std::fflush(requests_);
    char line[64] = {0};
    if (std::fgets(line, sizeof line, answers_) == nullptr) return {};
    line[std::strcspn(line, "\n")] = '\0';
    return line;
  }

  const char* program_;
  pid_t pid_ = -1;
  std::FILE* requests_ = nullptr;
  std::FILE* answers_ = nullptr;
};

}  // namespace

// Inputs the checker passed and OpenNI played; printed at exit for the run's figures.
unsigned long g_played = 0;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::signal(SIGPIPE, SIG_IGN);  // a probe that died is noticed by its missing answer
  std::atexit([] { std::fprintf(stderr, "fuzz-played: %lu\n", g_played); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const rgbd::FileCheck check = rgbd::files::check_recording_bytes(data, size, "input");
  if (!check.ok && !unchecked()) return 0;
  static const char* program = std::getenv("RGBD_FUZZ_PROBE");
  if (program == nullptr || program[0] == '\0') return 0;
  static Probe probe(program);
  static const std::string file = std::string(std::getenv("RGBD_FUZZ_DIR") ? std::getenv("RGBD_FUZZ_DIR") : "/tmp") +
                                  "/fuzz-input-" + std::to_string(::getpid()) + ".oni";
  if (!write_file(file, data, size)) return 0;
  const std::string answer = probe.play(file);
  ++g_played;
  if (answer != "ok") {
    // signal 14 is the probe's alarm: the player hung
    std::fprintf(stderr, "OpenNI's player, on an input the checker passed: %s\n", answer.c_str());
    std::abort();
  }
  return 0;
}
