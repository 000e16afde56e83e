// SPDX-License-Identifier: BSD-3-Clause
// OpenNI XML file that plays a recording back.
#pragma once

#include <string>

namespace rgbd_record {

// OpenNI resolves a relative file= against the working directory, not the XML file's folder,
// so the recording is named by its absolute path. No <GlobalMirror> may stand beside
// <Recording>: initialisation fails with one.
// playbackSpeed and repeat are written out, so that a user sees where to change them.
bool writePlaybackXml(const std::string& xmlPath, const std::string& oniPath, double playbackSpeed, bool repeat);

}  // namespace rgbd_record
