// SPDX-License-Identifier: BSD-3-Clause
// Vendor properties of the simulated depth node, with values of a typical structured-light
// sensor. Integer and real properties read back what was written; "S2D" is the read-only
// shift-to-depth table (MaxShift + 1 = 2048 entries of uint16).
#pragma once

#include "recorded_state.hpp"

#include <XnTypes.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rgbd_sim {

class DepthProperties {
 public:
  DepthProperties();
  XnStatus getInt(const std::string& name, XnUInt64& value) const;
  XnStatus setInt(const std::string& name, XnUInt64 value);
  XnStatus getReal(const std::string& name, XnDouble& value) const;
  XnStatus setReal(const std::string& name, XnDouble value);
  XnStatus getGeneral(const std::string& name, XnUInt32 size, void* buffer) const;
  // Every property, through `state`.
  XnStatus notifyAll(RecordedState& state) const;

  static std::vector<std::uint16_t> shiftToDepthTable();

 private:
  std::map<std::string, XnUInt64> ints_;
  std::map<std::string, XnDouble> reals_;
  std::vector<std::uint16_t> shiftToDepth_;
};

}  // namespace rgbd_sim
