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

#include <sys/stat.h>

#include <cstdio>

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
  // Many real devices cannot stream IR and colour at once: then IR is left out.
  if (options.ir && ir.Create(context) == XN_STATUS_OK)
    selectMode(ir, options.width, options.height);
  else if (options.ir)
    std::fprintf(stderr, "rgbd_record: no IR node, recording without IR\n");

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
  // The recorder writes every node's new frame on each update of the context.
  for (unsigned frame = 0; frame < options.frames; ++frame)
    if (!check(context.WaitAndUpdateAll(), "waiting for a frame")) return 1;

  recorder.Release();  // closes the file
  ir.Release();
  image.Release();
  depth.Release();
  context.Release();

  if (!rgbd_record::writePlaybackXml(options.xml, options.out, options.playback_speed, options.repeat)) {
    std::fprintf(stderr, "rgbd_record: cannot write %s\n", options.xml.c_str());
    return 1;
  }
  std::printf("recorded %u frames to %s, playback file %s; rgbdOpen('%s') plays it\n", options.frames,
              options.out.c_str(), options.xml.c_str(), options.out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  rgbd_record::Options options;
  if (!rgbd_record::parseOptions(argc, argv, options)) return 2;
  return record(options);
}
