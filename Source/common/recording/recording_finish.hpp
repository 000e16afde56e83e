// SPDX-License-Identifier: BSD-3-Clause
// Completes, in place, a recording whose writing stopped part-way: what a recorder does when it
// stops, done to whatever complete records reached the file.
#pragma once

#include <string>

namespace rgbd {
namespace files {

// Cuts the recording open as fd (for reading and writing) after its last complete frame and
// writes its completion there. Should the file not take the completion (a full disk, a file-size
// limit), it gives back frames from its end, one at a time, until it does. True when the file is
// complete and holds a frame; otherwise false, and reason says why.
bool finish_in_place(int fd, const char* name, std::string& reason);

}  // namespace files
}  // namespace rgbd
