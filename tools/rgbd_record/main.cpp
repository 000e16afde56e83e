// SPDX-License-Identifier: BSD-3-Clause
// rgbd_record: records frames of an attached OpenNI sensor to an .oni file with xn::Recorder.
//
// Codecs are lossless per stream: colour is stored uncompressed (JPEG, OpenNI's default for colour,
// is lossy, and 8z makes interleaved RGB larger); depth and IR use 16z (16zT corrupts values above
// the node's DeviceMaxDepth).
#include "options.hpp"
#include "playback_xml.hpp"

#include <XnCodecIDs.h>
#include <XnCppWrapper.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "recording/recording_space.hpp"

namespace {

bool check(XnStatus status, const char* what) {
  if (status == XN_STATUS_OK) return true;
  std::fprintf(stderr, "rgbd_record: %s failed: %s\n", what, xnGetStatusString(status));
  return false;
}

// Uses the requested mode when the node offers it at any frame rate.
void selectMode(xn::MapGenerator& node, unsigned width, unsigned height) {
  XnMapOutputMode modes[32];
  XnUInt32 count = 32;
  if (node.GetSupportedMapOutputModes(modes, count) != XN_STATUS_OK) return;
  for (XnUInt32 i = 0; i < count; ++i)
    if (modes[i].nXRes == width && modes[i].nYRes == height) {
      node.SetMapOutputMode(modes[i]);
      return;
    }
  std::fprintf(stderr, "rgbd_record: %s has no %ux%u mode, keeping its own\n", node.GetName(), width, height);
}

int record(const rgbd_record::Options& options) {
  // No earlier recording is replaced by mistake.
  struct stat existing;
  if (!options.overwrite && stat(options.out.c_str(), &existing) == 0) {
    std::fprintf(stderr, "rgbd_record: %s already exists; pass --overwrite to replace it\n", options.out.c_str());
    return 1;
  }
  xn::Context context;
  if (!check(context.Init(), "OpenNI init")) return 1;

  xn::DepthGenerator depth;
  xn::ImageGenerator image;
  xn::IRGenerator ir;
  if (!check(depth.Create(context), "creating the depth node")) return 1;
  selectMode(depth, options.width, options.height);
  if (options.image && image.Create(context) == XN_STATUS_OK)
    selectMode(image, options.width, options.height);
  else if (options.image)
    std::fprintf(stderr, "rgbd_record: no colour node, recording without colour\n");
  // Registered: depth drawn as the colour camera sees it, pixel for pixel with the colour image.
  if (options.registered) {
    if (!image.IsValid() || !depth.IsCapabilitySupported(XN_CAPABILITY_ALTERNATIVE_VIEW_POINT) ||
        !check(depth.GetAlternativeViewPointCap().SetViewPoint(image), "registering depth to colour")) {
      std::fprintf(stderr, "rgbd_record: depth cannot be registered to colour here\n");
      return 1;
    }
  }
  // Many real devices cannot stream IR and colour at once: then IR is left out.
  if (options.ir && ir.Create(context) == XN_STATUS_OK)
    selectMode(ir, options.width, options.height);
  else if (options.ir)
    std::fprintf(stderr, "rgbd_record: no IR node, recording without IR\n");

  // This descriptor holds an exclusive lock while the file is recorded (the toolbox's recordings
  // and playbacks honour it) and keeps space reserved past the file's end.
  const int fd = open(options.out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (options.overwrite ? 0 : O_EXCL), 0666);
  if (fd < 0) {
    std::perror(("rgbd_record: " + options.out).c_str());
    return 1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    std::fprintf(stderr, "rgbd_record: %s is being recorded or played back by another process\n", options.out.c_str());
    close(fd);
    return 1;
  }
  rgbd::FileReserve reserve(fd);
  std::uint64_t frame_set_bound = 0;
  unsigned nodes = 0;
  for (xn::MapGenerator* node : {static_cast<xn::MapGenerator*>(&depth), static_cast<xn::MapGenerator*>(&image),
                                 static_cast<xn::MapGenerator*>(&ir)}) {
    XnMapOutputMode mode;
    if (!node->IsValid() || node->GetMapOutputMode(mode) != XN_STATUS_OK) continue;
    nodes += 1;
    frame_set_bound += std::uint64_t(mode.nXRes) * mode.nYRes * 3 + 4096;  // 16z codes a pixel in at most 3 bytes
  }

  xn::Recorder recorder;
  if (!check(recorder.Create(context), "creating the recorder") ||
      !check(recorder.SetDestination(XN_RECORD_MEDIUM_FILE, options.out.c_str()), "opening the output") ||
      !check(recorder.AddNodeToRecording(depth, XN_CODEC_16Z), "recording depth"))
    return 1;
  if (image.IsValid() && !check(recorder.AddNodeToRecording(image, XN_CODEC_UNCOMPRESSED), "recording colour")) return 1;
  if (ir.IsValid() && !check(recorder.AddNodeToRecording(ir, XN_CODEC_16Z), "recording IR")) return 1;

  if (!check(context.StartGeneratingAll(), "starting the streams")) return 1;
  if (ir.IsValid() && !ir.IsGenerating()) {
    std::fprintf(stderr, "rgbd_record: IR cannot stream together with colour here, recording without IR\n");
    recorder.RemoveNodeFromRecording(ir);
    ir.Release();
  }
  // The recorder writes every node's new frame on each update of the context; before each update
  // the space for its frames and for completing the file is reserved.
  unsigned recorded = 0;
  bool disk_full = false;
  for (; recorded < options.frames; ++recorded) {
    struct stat now;
    const std::uint64_t size = fstat(fd, &now) == 0 ? static_cast<std::uint64_t>(now.st_size) : 0;
    const std::uint64_t end = size + frame_set_bound + rgbd::recording_completion_bytes(nodes, recorded + 1) + 65536;
    if (!reserve.ensure(end, 4 * frame_set_bound, size)) {
      disk_full = true;
      break;
    }
    if (!check(context.WaitAndUpdateAll(), "waiting for a frame")) return 1;
  }

  recorder.Release();  // completes and closes the file
  reserve.trim();
  close(fd);  // releases the lock
  if (recorded == 0) {
    // OpenNI cannot play a recording without frames.
    unlink(options.out.c_str());
    std::fprintf(stderr, "rgbd_record: the disk of %s is too full to record a frame; no file was left\n",
                 options.out.c_str());
    return 1;
  }
  ir.Release();
  image.Release();
  depth.Release();
  context.Release();

  if (!rgbd_record::writePlaybackXml(options.xml, options.out, options.playback_speed, options.repeat)) {
    std::fprintf(stderr, "rgbd_record: cannot write %s\n", options.xml.c_str());
    return 1;
  }
  if (disk_full) {
    std::fprintf(stderr, "rgbd_record: the disk of %s is full: stopped after %u frames; the file is complete\n",
                 options.out.c_str(), recorded);
  }
  std::printf("recorded %u frames to %s, playback file %s; rgbdOpen('%s') plays it\n", recorded,
              options.out.c_str(), options.xml.c_str(), options.out.c_str());
  return disk_full ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  rgbd_record::Options options;
  if (!rgbd_record::parseOptions(argc, argv, options)) return 2;
  return record(options);
}
