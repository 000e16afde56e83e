// SPDX-License-Identifier: BSD-3-Clause
#include "playback_xml.hpp"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <locale>

namespace rgbd_record {

// Resolves the recording to an absolute path, then writes the XML around it. The recording must
// already exist or realpath fails, and this comes before the XML file is opened, so an earlier one
// is then left untouched.
bool writePlaybackXml(const std::string& xmlPath, const std::string& oniPath, double playbackSpeed, bool repeat) {
  char absolute[PATH_MAX];
  if (realpath(oniPath.c_str(), absolute) == nullptr) return false;
  std::ofstream xml(xmlPath);
  // A global locale with a decimal comma would otherwise write 0.5 as 0,5.
  xml.imbue(std::locale::classic());
  xml << "<OpenNI>\n"
         "  <Log writeToConsole=\"false\" writeToFile=\"false\">\n"
         "    <LogLevel value=\"3\"/>\n"
         "  </Log>\n"
         "  <ProductionNodes>\n"
         "    <!-- playbackSpeed: 1 plays at the recorded rate, 2 twice as fast, 0 as fast as frames are read.\n"
         "         repeat: \"true\" starts again at the end, \"false\" stops there. -->\n"
         "    <Recording file=\"" << absolute << "\" playbackSpeed=\"" << playbackSpeed << "\" repeat=\""
      << (repeat ? "true" : "false") << "\"/>\n"
         "  </ProductionNodes>\n"
         "</OpenNI>\n";
  // A failed open leaves the stream in a fail state that later inserts keep, so it shows here.
  return static_cast<bool>(xml);
}

}  // namespace rgbd_record
