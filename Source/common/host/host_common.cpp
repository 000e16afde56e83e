// SPDX-License-Identifier: BSD-3-Clause
// The parts of the host layer that are the same in both back ends: argument counts, scalars, text.
#include <cmath>
#include <limits>

#include "host/host.hpp"

namespace rgbd {

namespace {

std::string plural(int count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

std::int32_t truncate_to_int32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);  // in range: truncates toward zero
}

void host::Call::require_args(int min_args, int max_args) const {
  const int n = nargin_;
  if (n >= min_args && n <= max_args) return;
  // Adjacent limits read better with "or": 1 and 2 give "takes 1 or 2 input arguments", while 1
  // and 3 give "takes 1 to 3 input arguments". Equal limits print one count.
  const char* between = max_args == min_args + 1 ? " or " : " to ";
  std::string expected = min_args == max_args ? plural(min_args, "input argument")
                                              : std::to_string(min_args) + between + plural(max_args, "input argument");
  throw Error(n < min_args ? "rgbd:notEnoughInputs" : "rgbd:tooManyInputs",
              "takes " + expected + ", " + std::to_string(n) + (n == 1 ? " was" : " were") + " given (see its help text).");
}

void host::Call::require_outputs(int max_outputs) const {
  if (nargout_ <= max_outputs) return;
  throw Error("rgbd:tooManyOutputs", "returns at most " + plural(max_outputs, "output") + ", " +
                                         std::to_string(nargout_) + " were asked for.");
}

// The check comes first because scalar() is defined for one real element only; a missing argument
// fails it too and gets the same message.
double require_real_scalar(const host::Arg& a, const char* what) {
  if (!a.is_real_scalar()) {
    throw Error("rgbd:invalidArgument", std::string(what) + " must be a real numeric scalar (see its help text).");
  }
  return a.scalar();
}

// The text goes through a local, so the caller's string changes only on success. Returning false
// lets a caller try another type, whereas a NUL throws at once.
bool read_text(const host::Arg& a, std::string& text) {
  std::string raw;
  if (!a.text(raw)) return false;
  if (raw.find('\0') != std::string::npos) throw Error("rgbd:invalidArgument", "the text holds a NUL character.");
  text = std::move(raw);
  return true;
}

// Empty text passes; a caller that needs content has to test for it.
std::string require_text(const host::Arg& a, const char* what) {
  std::string text;
  if (read_text(a, text)) return text;
  throw Error("rgbd:invalidArgument", std::string(what) + " must be a character vector or a string scalar.");
}

}  // namespace rgbd
