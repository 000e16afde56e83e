#include "playback_xml.hpp"

#include <climits>
#include <cstdlib>
#include <fstream>

namespace rgbd_record {

bool writePlaybackXml(const std::string& xmlPath, const std::string& oniPath) {
  char absolute[PATH_MAX];
  if (realpath(oniPath.c_str(), absolute) == nullptr) return false;
  std::ofstream xml(xmlPath);
  xml << "<OpenNI>\n"
         "  <Log writeToConsole=\"false\" writeToFile=\"false\">\n"
         "    <LogLevel value=\"3\"/>\n"
         "  </Log>\n"
         "  <ProductionNodes>\n"
         "    <Recording file=\"" << absolute << "\"/>\n"
         "  </ProductionNodes>\n"
         "</OpenNI>\n";
  return static_cast<bool>(xml);
}

}  // namespace rgbd_record
