// SPDX-License-Identifier: BSD-3-Clause
// A repaired copy played through OpenNI's player before it is handed out: every frame it holds
// must decode, and each stream must play as many frames as the repair counted.
#include <XnCppWrapper.h>

#include <cstdio>
#include <string>

#include "recording/openni_file_name.hpp"
#include "recording/recording_check.hpp"

namespace rgbd {
namespace files {
namespace {

CopyVerdict fault(CopyVerdict verdict, const std::string& problem) {
  verdict.ok = false;
  std::snprintf(verdict.problem, sizeof verdict.problem, "%s", problem.c_str());
  return verdict;
}

}  // namespace

CopyVerdict play_every_frame(const char* copy_path, const RecordingFrames& kept) {
  CopyVerdict verdict;
  xn::Context context;
  if (context.Init() != XN_STATUS_OK) return fault(verdict, "OpenNI cannot start to play it");
  xn::Player player;
  const OpenniReadName name(copy_path);  // a path of any length
  XnStatus status = context.OpenFileRecording(name.c_str(), player);
  if (status != XN_STATUS_OK) {
    context.Release();
    return fault(verdict, std::string("OpenNI's player cannot open the copy: ") + xnGetStatusString(status));
  }
  player.SetRepeat(FALSE);
  player.SetPlaybackSpeed(XN_PLAYBACK_SPEED_FASTEST);
  xn::Generator streams[8];
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < kept.stream_count; ++i) {
    xn::ProductionNode node;
    if (context.GetProductionNodeByName(kept.streams[i].name, node) != XN_STATUS_OK ||
        !node.GetInfo().GetDescription().Type || !xnIsTypeGenerator(node.GetInfo().GetDescription().Type)) {
      player.Release();
      context.Release();
      return fault(verdict, std::string("OpenNI's player has no stream '") + kept.streams[i].name + "'");
    }
    streams[i] = xn::Generator(node.GetHandle());
    total += kept.streams[i].frames;
  }
  context.StartGeneratingAll();
  // Each update of the player reads records up to the next frame; a frame that does not decode
  // fails it.
  std::string problem;
  for (std::uint64_t updates = 0; problem.empty() && updates <= total && !player.IsEOF(); ++updates) {
    status = context.WaitAnyUpdateAll();
    if (status != XN_STATUS_OK) {
      if (!player.IsEOF()) problem = std::string("OpenNI's player: ") + xnGetStatusString(status);
      break;
    }
    for (std::uint32_t i = 0; i < kept.stream_count; ++i) {
      if (streams[i].IsDataNew()) ++verdict.played[i];
    }
  }
  for (std::uint32_t i = 0; problem.empty() && i < kept.stream_count; ++i) {
    if (verdict.played[i] != kept.streams[i].frames) {
      problem = "OpenNI's player plays " + std::to_string(verdict.played[i]) + " of its " +
                std::to_string(kept.streams[i].frames) + " frames of stream '" + kept.streams[i].name + "'";
    }
  }
  context.StopGeneratingAll();
  for (xn::Generator& stream : streams) stream.Release();
  player.Release();
  context.Release();
  verdict.at_frame = true;
  return problem.empty() ? verdict : fault(verdict, problem);
}

}  // namespace files
}  // namespace rgbd
