// SPDX-License-Identifier: BSD-3-Clause
// Plays recordings through OpenNI's player to their end, touching every frame.
//   playback_probe FILE.oni      plays one file; exits 0, or dies of a signal
//   playback_probe --serve       reads one path a line from stdin, plays each in a forked child and
//                                answers "ok" or "signal N" a line: OpenNI's modules are loaded once
// A child that runs longer than 20 s is ended by SIGALRM, which reports a hang as signal 14.
//
// An overrun of the player's record buffer does not always crash: read() into unmapped memory
// fails quietly. Every read the player makes goes into that buffer or into a seek table that is
// no larger, so the probe's own read() aborts on any read larger than the buffer.
#include <XnCppWrapper.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "recording/recording_check.hpp"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  if (count > rgbd::files::kPlayerRecordMaxSize) {
    static const char text[] = "playback_probe: a read larger than the player's record buffer\n";
    ::syscall(SYS_write, 2, text, sizeof text - 1);
    ::abort();
  }
  return ::syscall(SYS_read, fd, buffer, count);
}

namespace {

unsigned long touch(const void* pixels, XnUInt32 size) {
  const auto* data = static_cast<const XnUInt8*>(pixels);
  unsigned long sum = 0;
  for (XnUInt32 i = 0; data != nullptr && i < size; ++i) sum += data[i];
  return sum;
}

int play(xn::Context& context, const char* path) {
  xn::Player player;
  if (context.OpenFileRecording(path, player) != XN_STATUS_OK) return 0;  // refused by OpenNI: fine
  player.SetRepeat(FALSE);
  player.SetPlaybackSpeed(XN_PLAYBACK_SPEED_FASTEST);
  xn::DepthGenerator depth;
  xn::ImageGenerator image;
  xn::IRGenerator ir;
  const bool has_depth = context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth) == XN_STATUS_OK;
  const bool has_image = context.FindExistingNode(XN_NODE_TYPE_IMAGE, image) == XN_STATUS_OK;
  const bool has_ir = context.FindExistingNode(XN_NODE_TYPE_IR, ir) == XN_STATUS_OK;
  context.StartGeneratingAll();
  unsigned long sum = 0;
  for (int i = 0; i < 200 && !player.IsEOF(); ++i) {
    if (context.WaitAndUpdateAll() != XN_STATUS_OK) break;
    if (has_depth) {
      xn::DepthMetaData md;
      depth.GetMetaData(md);
      sum += touch(md.Data(), md.DataSize());
    }
    if (has_image) {
      xn::ImageMetaData md;
      image.GetMetaData(md);
      sum += touch(md.Data(), md.DataSize());
    }
    if (has_ir) {
      xn::IRMetaData md;
      ir.GetMetaData(md);
      sum += touch(md.Data(), md.DataSize());
    }
  }
  context.StopGeneratingAll();
  return sum == 1 ? 1 : 0;  // keeps the reads from being optimised away
}

int serve(xn::Context& context) {
  std::string path;
  while (std::getline(std::cin, path)) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The answers go to stdout: whatever the player prints must not end up among them.
      std::FILE* null_out = std::fopen("/dev/null", "r+");
      if (null_out != nullptr) {
        ::dup2(::fileno(null_out), 0);
        ::dup2(::fileno(null_out), 1);
      }
      ::alarm(20);
      // An exception out of OpenNI (an allocation the file made too large) ends the child with
      // SIGABRT too: it must not return into this loop.
      try {
        ::_exit(play(context, path.c_str()));
      } catch (...) {
        ::abort();
      }
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
      std::cout << "ok" << std::endl;
      continue;
    }
    if (WIFSIGNALED(status)) {
      std::cout << "signal " << WTERMSIG(status) << std::endl;
    } else {
      std::cout << "ok" << std::endl;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: playback_probe FILE.oni | --serve\n");
    return 2;
  }
  xn::Context context;
  if (context.Init() != XN_STATUS_OK) return 3;
  const int result = std::strcmp(argv[1], "--serve") == 0 ? serve(context) : play(context, argv[1]);
  context.Release();
  return result;
}
