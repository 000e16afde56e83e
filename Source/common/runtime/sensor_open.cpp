// SPDX-License-Identifier: BSD-3-Clause
// The open routes: a context from an OpenNI XML file, from a recording file, or from a
// configuration struct that picks nodes of the sensor at an index.
#include "runtime/sensor_registry.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "runtime/address_arena.hpp"
#include "runtime/sensor_acquisition.hpp"
#include "runtime/sensor_info.hpp"
#include "recording/sensor_recording.hpp"
#include "recording/openni_file_name.hpp"
#include "recording/recording_check.hpp"

// The wrapper's Shutdown and the XML overload that calls xnInitFromXmlFile are marked deprecated;
// they are the calls whose semantics the handles rely on (a forced shutdown of the whole context).
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#pragma GCC diagnostic ignored "-Wattribute-warning"

namespace rgbd {
namespace {

// Lets generator hold the node of the list entry at index, creating its production tree.
// Returns the number of entries walked; found tells whether the index named an entry.
int select_sensor(xn::NodeInfoList& list, xn::Context& context, xn::ProductionNode& generator,
                  std::int32_t index, bool& found) {
  int position = 0;
  found = false;
  for (xn::NodeInfoList::Iterator it = list.Begin(); it != list.End(); ++it, ++position) {
    if (position == index) {
      found = true;
      xn::NodeInfo info = *it;
      context.CreateProductionTree(info, generator);
    }
  }
  set_sensor_count(position);
  return position;
}

const char* kind_name(ListKind kind) {
  static const char* const names[kListCount] = {"an image", "a depth", "an IR", "a scene", "a user", "a hands"};
  return names[kind];
}

// What to check when no sensor serves a request: the first causes are the device itself, its
// driver module's registration with OpenNI and the permission to use its USB device.
constexpr const char* kSensorChecks =
    " Check that the sensor is plugged in and powered, that its OpenNI driver module is registered "
    "(niReg -l lists the registered modules) and that you may use its USB device (udev rules, group "
    "video); see Troubleshooting in the README. Without a sensor, rgbd_simulated_sensor(1) gives a "
    "simulated one.";

std::string describe_missing(ListKind kind, std::int32_t index, int entries) {
  const std::string node = kind_name(kind) + std::string(" node");
  if (entries == 0) {
    return "no sensor with " + node + " was found." + kSensorChecks;
  }
  if (index < 0 || index >= entries) {
    return "sensor index " + std::to_string(index) + " is out of range: " + std::to_string(entries) +
           (entries == 1 ? " sensor" : " sensors") + " with " + node + " found (indexes 0 to " +
           std::to_string(entries - 1) + ")." + kSensorChecks;
  }
  return "the sensor at index " + std::to_string(index) + " could not create " + node +
         ": it may lack that stream, or another program holds the device." + kSensorChecks;
}

// Asks the device to pair the depth and image frames of one instant; false, with the reason in
// why, when it cannot.
bool frame_sync(xn::DepthGenerator& depth, xn::ImageGenerator& image, std::string& why) {
  if (!depth.IsCapabilitySupported(XN_CAPABILITY_FRAME_SYNC)) {
    why = "its depth node offers no frame sync";
    return false;
  }
  xn::FrameSyncCapability sync = depth.GetFrameSyncCap();
  if (!sync.CanFrameSyncWith(image)) {
    why = "its depth node cannot frame-sync with its image node in the modes asked for (try the same fps for both)";
    return false;
  }
  const XnStatus status = sync.FrameSyncWith(image);
  if (status != XN_STATUS_OK) {
    why = std::string("frame sync failed: ") + xnGetStatusString(status);
    return false;
  }
  return true;
}

constexpr off_t kXmlSizeLimit = 16 << 20;

// The XML file's text, read into pages of its own with a terminator after it; empty when the file
// cannot be read.
class XmlText {
 public:
  explicit XmlText(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kXmlSizeLimit) {
      size_ = static_cast<std::size_t>(st.st_size) + 1;
      void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p != MAP_FAILED) text_ = static_cast<char*>(p);  // zero-filled: terminated wherever reading stops
      for (std::size_t done = 0; text_ != nullptr && done + 1 < size_;) {
        const ssize_t got = ::read(fd, text_ + done, size_ - 1 - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
      }
    }
    ::close(fd);
  }
  ~XmlText() {
    if (text_ != nullptr) ::munmap(text_, size_);
  }
  XmlText(const XmlText&) = delete;
  XmlText& operator=(const XmlText&) = delete;
  const char* text() const { return text_; }

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
};

// Checks every recording the XML file names, as OpenNI's script reads them: the file attribute of
// each Recording element under ProductionNodes. A file that does not parse is left to OpenNI.
FileCheck check_named_recordings(const char* xml_path) {
  struct stat st;
  if (::stat(xml_path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kXmlSizeLimit) {
    FileCheck too_large;
    too_large.ok = false;
    copy_text(too_large.error_id, "rgbd:badFile");
    copy_text(too_large.message, (std::string("The XML file '") + xml_path +
                                  "' is larger than 16 MiB, too large for an OpenNI XML file.").c_str());
    return too_large;
  }
  const XmlText xml(xml_path);
  if (xml.text() == nullptr) return FileCheck{};
  TiXmlDocument doc;
  doc.Parse(xml.text());
  const TiXmlElement* root = doc.RootElement();
  const TiXmlElement* nodes = root != nullptr ? root->FirstChildElement("ProductionNodes") : nullptr;
  if (nodes == nullptr) return FileCheck{};
  for (const TiXmlElement* rec = nodes->FirstChildElement("Recording"); rec != nullptr;
       rec = rec->NextSiblingElement("Recording")) {
    const char* file = rec->Attribute("file");
    if (file == nullptr) continue;
    const FileCheck named = files::check_input_file(file, "recording");
    if (!named.ok) return named;
    if (!named.exists) continue;  // OpenNI reports it
    const FileCheck content = files::check_recording(file);
    if (!content.ok) return content;
  }
  return FileCheck{};
}

// Whether the XML file's recordings repeat: the repeat attribute of its first Recording element,
// "false" or "0" for no (0), else yes (1), as OpenNI's players repeat by default; -1 when the file
// names no recording or cannot be read.
int xml_recordings_repeat(const char* xml_path) {
  const XmlText xml(xml_path);
  if (xml.text() == nullptr) return -1;
  TiXmlDocument doc;
  doc.Parse(xml.text());
  const TiXmlElement* root = doc.RootElement();
  const TiXmlElement* nodes = root != nullptr ? root->FirstChildElement("ProductionNodes") : nullptr;
  const TiXmlElement* rec = nodes != nullptr ? nodes->FirstChildElement("Recording") : nullptr;
  if (rec == nullptr) return -1;
  const char* repeat = rec->Attribute("repeat");
  return repeat == nullptr || (std::strcmp(repeat, "false") != 0 && std::strcmp(repeat, "0") != 0) ? 1 : 0;
}

// The descriptors of this process that are open on the file at path.
std::set<int> descriptors_on(const char* path) {
  std::set<int> found;
  char wanted[PATH_MAX];
  if (::realpath(path, wanted) == nullptr) return found;
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return found;
  while (const dirent* entry = ::readdir(fds)) {
    char link[320], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%s", entry->d_name);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (std::strcmp(target, wanted) == 0) found.insert(std::atoi(entry->d_name));
  }
  ::closedir(fds);
  return found;
}

// Initialises the context from the file. When OpenNI runs out of memory on the way, the exception
// passes through its parser, which then never closes the file: the descriptors it opened on the
// XML file are closed here before the failure goes on.
XnStatus init_from_xml(xn::Context& context, const char* path, xn::EnumerationErrors& errors) {
  const std::set<int> before = descriptors_on(path);
  try {
    return context.InitFromXmlFile(path, &errors);
  } catch (...) {
    for (int fd : descriptors_on(path)) {
      if (before.count(fd) == 0) ::close(fd);
    }
    throw;
  }
}

// OpenNI's text for a failed enumeration, or a message of our own when its list is empty (OpenNI
// then prints only its heading and blank lines).
std::string describe_enumeration_errors(xn::EnumerationErrors& errors, XnStatus status, const char* path) {
  if (errors.Begin() == errors.End()) {
    return std::string("Open failed: ") + xnGetStatusString(status) +
           "\n No installed OpenNI module offers a node that " + path + " asks for.\n";
  }
  char text[1024] = {0};
  errors.ToString(text, sizeof text);
  return std::string(text) + "\n";
}

// "The depth node of the sensor at index 1", to start a message about one node.
std::string node_of_sensor(ListKind kind, std::int32_t index) {
  static const char* const names[kListCount] = {"image", "depth", "IR", "scene", "user", "hands"};
  return std::string("The ") + names[kind] + " node of the sensor at index " + std::to_string(index);
}

// Why OpenNI refused a step, or nothing when it reported success.
std::string status_reason(XnStatus status) {
  if (status == XN_STATUS_OK) return "";
  return std::string(" (OpenNI: ") + xnGetStatusString(status) + ")";
}

std::string describe_mode(std::int64_t width, std::int64_t height, std::int64_t fps) {
  return std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(fps) + " fps";
}

// The map output modes a node offers, listed so that a refused request can be mended.
std::string describe_supported_modes(xn::MapGenerator& generator) {
  XnUInt32 count = generator.GetSupportedMapOutputModesCount();
  std::vector<XnMapOutputMode> modes(count);
  if (count == 0 || generator.GetSupportedMapOutputModes(modes.data(), count) != XN_STATUS_OK) {
    return "It does not list the modes it offers.";
  }
  std::string text = "Modes it offers (width x height at fps):";
  for (XnUInt32 i = 0; i < count && i < modes.size(); ++i) {
    text += std::string(i == 0 ? " " : ", ") + describe_mode(modes[i].nXRes, modes[i].nYRes, modes[i].nFPS);
  }
  return text + ".";
}

// Whether the node lists the mode of settings among those it offers; a node that lists none is
// taken to offer it (setting the mode then tells).
bool offers_mode(xn::MapGenerator& generator, const NodeSettings& settings) {
  XnUInt32 count = generator.GetSupportedMapOutputModesCount();
  std::vector<XnMapOutputMode> modes(count);
  if (count == 0 || generator.GetSupportedMapOutputModes(modes.data(), count) != XN_STATUS_OK) return true;
  for (XnUInt32 i = 0; i < count && i < modes.size(); ++i) {
    if (static_cast<std::int64_t>(modes[i].nXRes) == settings.width &&
        static_cast<std::int64_t>(modes[i].nYRes) == settings.height &&
        static_cast<std::int64_t>(modes[i].nFPS) == settings.fps) {
      return true;
    }
  }
  return false;
}

// The key of the device with this serial number: one of the set's own devices, or else one found
// in a fresh enumeration (which also lists the serial numbers present when none matches).
bool find_serial(xn::Context& context, const char* serial, std::string& key, std::int32_t& index,
                 std::string& present) {
  std::vector<DeviceEntry> devices;
  std::string why;
  find_devices(devices, why);
  for (const DeviceEntry& device : devices) {
    if (std::strcmp(device.listed.serial, serial) != 0) continue;
    key = device.module_key;
    index = device.listed.index;
    return true;
  }
  // A device this context holds may refuse a second node elsewhere, and then shows no serial there.
  xn::NodeInfoList existing;
  if (context.EnumerateExistingNodes(existing, XN_NODE_TYPE_DEVICE) == XN_STATUS_OK) {
    for (xn::NodeInfoList::Iterator it = existing.Begin(); it != existing.End(); ++it) {
      xn::NodeInfo info = *it;
      xn::Device device;
      if (info.GetInstance(device) != XN_STATUS_OK || !device.IsCapabilitySupported(XN_CAPABILITY_DEVICE_IDENTIFICATION)) {
        continue;
      }
      char text[256] = {};
      XnUInt32 size = sizeof text;
      if (device.GetIdentificationCap().GetSerialNumber(text, size) != XN_STATUS_OK || std::strcmp(text, serial) != 0) {
        continue;
      }
      key = device_key_of(info);
      for (const DeviceEntry& listed : devices) {
        if (listed.module_key == key) index = listed.listed.index;
      }
      return true;
    }
  }
  present = list_serials(devices);
  return false;
}

// Lets generator hold the node of the list entry built on the device with this key. Returns the
// number of entries walked; found tells whether one was built on that device.
int select_device(xn::NodeInfoList& list, xn::Context& context, xn::ProductionNode& generator,
                  const std::string& key, bool& found) {
  int position = 0;
  found = false;
  for (xn::NodeInfoList::Iterator it = list.Begin(); it != list.End(); ++it, ++position) {
    if (found || device_key_of(*it) != key) continue;
    found = true;
    xn::NodeInfo info = *it;
    context.CreateProductionTree(info, generator);
  }
  return position;
}

// Gives a map node the output mode asked for. Empty when the node runs in that mode afterwards;
// otherwise why not, with the modes it offers. A node that reports success but keeps another
// mode counts as refusing. A node asked for no mode in particular keeps its own when it does not
// offer the default.
std::string apply_mode(xn::MapGenerator& generator, const NodeSettings& settings, ListKind kind,
                       std::int32_t index) {
  if (!settings.mode_given && !offers_mode(generator, settings)) return "";  // keeps its own mode
  XnMapOutputMode mode;
  mode.nXRes = static_cast<XnUInt32>(settings.width);
  mode.nYRes = static_cast<XnUInt32>(settings.height);
  mode.nFPS = static_cast<XnUInt32>(settings.fps);
  const XnStatus status = generator.SetMapOutputMode(mode);
  XnMapOutputMode now{};
  const bool taken = status == XN_STATUS_OK && generator.GetMapOutputMode(now) == XN_STATUS_OK &&
                     now.nXRes == mode.nXRes && now.nYRes == mode.nYRes && now.nFPS == mode.nFPS;
  if (taken) return "";
  return node_of_sensor(kind, index) + " does not offer " + describe_mode(settings.width, settings.height, settings.fps) +
         status_reason(status) + ". " + describe_supported_modes(generator);
}

// Sets mirroring as asked. Empty on success, otherwise why not. A node without the mirror
// capability (a scene analyser's map follows its depth node) is left alone unless the struct
// asked for a mirror setting explicitly.
std::string apply_mirror(xn::MapGenerator& generator, const NodeSettings& settings, ListKind kind,
                         std::int32_t index) {
  const std::string text = node_of_sensor(kind, index);
  if (!generator.IsCapabilitySupported(XN_CAPABILITY_MIRROR)) {
    if (!settings.mirror_given) return "";
    return text + " cannot be mirrored or unmirrored; leave out its mirror field.";
  }
  xn::MirrorCapability mirror = generator.GetMirrorCap();
  const XnStatus status = mirror.SetMirror(settings.mirror);
  if (status == XN_STATUS_OK && (mirror.IsMirrored() != FALSE) == settings.mirror) return "";
  return text + (settings.mirror ? " cannot mirror its picture" : " cannot turn mirroring off") +
         status_reason(status) + ".";
}
}  // namespace

namespace runtime {

// True when every node that the production tree of info needs is a node of the context already.
static bool needs_existing_nodes_only(const xn::NodeInfo& info) {
  xn::NodeInfoList& needed = info.GetNeededNodes();
  for (xn::NodeInfoList::Iterator it = needed.Begin(); it != needed.End(); ++it) {
    xn::ProductionNode instance;
    if ((*it).GetInstance(instance) != XN_STATUS_OK || !instance.IsValid()) return false;
  }
  return true;
}

// Creates a user generator on the nodes the context holds: a recording's depth node, never a
// node that would bring an attached sensor into a playback. False when no module offers one.
static bool create_user_on_existing_nodes(xn::Context& context, xn::UserGenerator& user) {
  xn::NodeInfoList offers;
  if (context.EnumerateProductionTrees(XN_NODE_TYPE_USER, nullptr, offers, nullptr) != XN_STATUS_OK) return false;
  for (xn::NodeInfoList::Iterator it = offers.Begin(); it != offers.End(); ++it) {
    xn::NodeInfo offer = *it;
    if (needs_existing_nodes_only(offer) && context.CreateProductionTree(offer, user) == XN_STATUS_OK) {
      return user.IsValid();
    }
  }
  return false;
}

// Finds the nodes an initialised context holds (adding a user generator when it has none) and
// starts them. A playback's user generator is built on the recorded nodes or not at all: any
// other would pull a live node, and with it a second clock, into the playback's waits.
static void take_existing_nodes(xn::Context& context, const SensorObjects& objects, NodeFlags& flags) {
  xn::Player player;
  const bool playback = context.FindExistingNode(XN_NODE_TYPE_PLAYER, player) == XN_STATUS_OK;
  flags.depth = context.FindExistingNode(XN_NODE_TYPE_DEPTH, *objects.depth) == XN_STATUS_OK;
  if (flags.depth) objects.depth->GetMetaData(*objects.depth_md);
  flags.image = context.FindExistingNode(XN_NODE_TYPE_IMAGE, *objects.image) == XN_STATUS_OK;
  if (flags.image) objects.image->GetMetaData(*objects.image_md);
  flags.ir = context.FindExistingNode(XN_NODE_TYPE_IR, *objects.ir) == XN_STATUS_OK;
  if (flags.ir) objects.ir->GetMetaData(*objects.ir_md);
  if (context.FindExistingNode(XN_NODE_TYPE_USER, *objects.user) != XN_STATUS_OK) {
    // The route adds a user generator itself; it is reported only when one was made.
    flags.user = playback ? create_user_on_existing_nodes(context, *objects.user)
                          : objects.user->Create(context, nullptr, nullptr) == XN_STATUS_OK;
  }
  flags.scene = context.FindExistingNode(XN_NODE_TYPE_SCENE, *objects.scene) == XN_STATUS_OK;
  flags.hands = context.FindExistingNode(XN_NODE_TYPE_HANDS, *objects.hands) == XN_STATUS_OK;
  context.StartGeneratingAll();
}

// The lowest frame rate among the map nodes a playback holds; 0 when none reports one.
static unsigned lowest_recorded_fps(xn::Context& context) {
  unsigned lowest = 0;
  for (XnProductionNodeType type : {XN_NODE_TYPE_DEPTH, XN_NODE_TYPE_IMAGE, XN_NODE_TYPE_IR}) {
    xn::NodeInfoList nodes;
    if (context.EnumerateExistingNodes(nodes, type) != XN_STATUS_OK) continue;
    for (xn::NodeInfoList::Iterator it = nodes.Begin(); it != nodes.End(); ++it) {
      xn::MapGenerator map;
      XnMapOutputMode mode{};
      if ((*it).GetInstance(map) != XN_STATUS_OK || !map.IsValid() || map.GetMapOutputMode(mode) != XN_STATUS_OK) continue;
      if (mode.nFPS > 0 && (lowest == 0 || mode.nFPS < lowest)) lowest = mode.nFPS;
    }
  }
  return lowest;
}

// OpenNI's player waits at most 2 s for the next recorded frame and then delivers it: a speed that
// stretches one frame period beyond that plays at another rate than asked for (below about 4e-15
// the wait even overflows and frames come as fast as they are read).
constexpr double kPlayerLongestWait = 2.0;

// Applies the playback settings to every player of the context. Empty when they are taken;
// otherwise why not.
static std::string apply_playback(xn::Context& context, const PlaybackSettings& settings, bool defaults) {
  xn::NodeInfoList players;
  context.EnumerateExistingNodes(players, XN_NODE_TYPE_PLAYER);
  if (players.Begin() == players.End()) {
    return settings.repeat_given || settings.speed_given
               ? "the options repeat and playback_speed apply to recordings, and this file plays none."
               : "";
  }
  const bool set_speed = defaults || settings.speed_given;
  if (set_speed && settings.speed > 0) {
    const unsigned fps = lowest_recorded_fps(context);
    if (fps > 0 && settings.speed * kPlayerLongestWait * fps < 1.0 - 1e-9) {
      char text[320];
      std::snprintf(text, sizeof text,
                    "playback_speed %g is below what OpenNI's player honours for this recording (%u fps; "
                    "the player waits at most %g s for a frame): use 0 (as fast as frames are read) or a "
                    "speed from %.4g (1/%g) up.",
                    settings.speed, fps, kPlayerLongestWait, 1.0 / (kPlayerLongestWait * fps),
                    kPlayerLongestWait * fps);
      return text;
    }
  }
  for (xn::NodeInfoList::Iterator it = players.Begin(); it != players.End(); ++it) {
    xn::Player player;
    if ((*it).GetInstance(player) != XN_STATUS_OK || !player.IsValid()) continue;
    if (defaults || settings.repeat_given) player.SetRepeat(settings.repeat ? TRUE : FALSE);
    if (set_speed) player.SetPlaybackSpeed(settings.speed);
  }
  return "";
}

static OpenOutcome refused_by(const FileCheck& check) {
  OpenOutcome outcome;
  outcome.status = XN_STATUS_BAD_PARAM;
  outcome.refused = true;
  copy_text(outcome.error_id, check.error_id);
  copy_text(outcome.message, check.message);
  return outcome;
}

static OpenOutcome xml_route(const SensorObjects& objects, const char* path, const PlaybackSettings& settings) {
  // OpenNI would block for good on a pipe and runs out of memory on a directory; a damaged
  // recording corrupts its memory. Such files are refused before OpenNI sees them.
  const FileCheck xml_check = files::check_input_file(path, "XML file");
  if (!xml_check.ok) return refused_by(xml_check);
  if (xml_check.exists) {
    const FileCheck recordings = check_named_recordings(path);
    if (!recordings.ok) return refused_by(recordings);
  }

  OpenOutcome outcome;
  xn::Context& context = *objects.context;
  xn::EnumerationErrors errors;
  outcome.status = init_from_xml(context, path, errors);
  if (outcome.status == XN_STATUS_NO_NODE_PRESENT) {
    copy_text(outcome.message, describe_enumeration_errors(errors, outcome.status, path).c_str());
    return outcome;
  }
  if (outcome.status != XN_STATUS_OK) {
    copy_text(outcome.message, (std::string("Open failed: ") + xnGetStatusString(outcome.status) +
                                "\n Check whether " + path + " is available.\n")
                                   .c_str());
    return outcome;
  }
  const std::string unplayable = apply_playback(context, settings, false);
  if (!unplayable.empty()) {
    outcome.refused = true;
    copy_text(outcome.error_id, "rgbd:invalidOptions");
    copy_text(outcome.message, (std::string("'") + path + "': " + unplayable).c_str());
    return outcome;
  }
  take_existing_nodes(context, objects, outcome.flags);
  recording::note_playback(context);
  // No wait here, live or recorded, as on the other routes: a wait for any stream's first frame
  // latches that stream alone, which then runs a frame ahead of the others for the whole session,
  // and reports a new frame before the first sync.
  return outcome;
}

static OpenOutcome recording_route(const SensorObjects& objects, const char* path, const PlaybackSettings& settings) {
  OpenOutcome outcome;
  auto refuse = [&](const char* error_id, const std::string& message) {
    outcome.refused = true;
    copy_text(outcome.error_id, error_id);
    copy_text(outcome.message, message.c_str());
    return outcome;
  };
  if (recording::is_being_written(path)) {
    return refuse("rgbd:fileInUse", std::string("'") + path + "' is still being recorded; stop that recording "
                                                              "with rgbdRecord(h) before playing the file.");
  }
  // OpenNI's player trusts the file: anything but a regular, readable, undamaged recording is
  // refused before it sees it.
  const FileCheck check = files::check_recording(path);
  if (!check.ok) return refused_by(check);
  OpenRecord* record = find_live(objects);
  ContextSet& set = *record->set;
  outcome.status = set.context.Init();
  // A long path is named to OpenNI by a descriptor, held until the playback has noted the file.
  const OpenniReadName name(path);
  if (outcome.status == XN_STATUS_OK) outcome.status = set.context.OpenFileRecording(name.c_str(), set.player);
  if (outcome.status != XN_STATUS_OK) {
    // The file passed the format check: what OpenNI's player refuses in it is damage.
    return refuse("rgbd:damagedRecording", std::string("cannot play the recording '") + path + "': " +
                                               xnGetStatusString(outcome.status) + ".");
  }
  const std::string unplayable = apply_playback(set.context, settings, true);
  if (!unplayable.empty()) return refuse("rgbd:invalidOptions", unplayable);
  take_existing_nodes(set.context, objects, outcome.flags);
  recording::note_playback(set.context);
  // No wait here: a wait for any stream's first frame would latch one stream a frame ahead of the
  // others, and the caller's first wait would then never see that stream's first frame.
  return outcome;
}

static OpenOutcome config_route(const SensorObjects& objects, const SensorConfig& config, std::int32_t index) {
  OpenOutcome outcome;
  std::string device_key;  // an open by serial number: the device its nodes are built on
  OpenRecord* record = find_live(objects);
  ContextSet& set = *record->set;
  xn::Context& context = set.context;
  // New nodes would change the frame sets that the set's acquisition thread takes.
  if (acquisition::is_acquiring(&set)) {
    outcome.refused = true;
    copy_text(outcome.error_id, "rgbd:acquiring");
    copy_text(outcome.message, "the set this sensor would join acquires in the background: open every sensor "
                               "of a set before rgbdStart, or call rgbdStop on one of its handles first.");
    return outcome;
  }
  // The first open of a set initialises its context and lists the nodes the devices offer.
  if (!set.from_config) {
    set.from_config = true;
    context.Init();
    for (int kind = 0; kind < kListCount; ++kind) {
      context.EnumerateProductionTrees(kListTypes[kind], nullptr, set.lists[kind], nullptr);
    }
  }

  struct MapNode {
    const NodeRequest& request;
    ListKind kind;
    xn::MapGenerator& generator;
    bool& flag;
  };
  NodeFlags& flags = outcome.flags;
  const MapNode map_nodes[] = {
      {config.image, kImageList, *objects.image, flags.image},
      {config.depth, kDepthList, *objects.depth, flags.depth},
      {config.ir, kIrList, *objects.ir, flags.ir},
      {config.scene, kSceneList, *objects.scene, flags.scene},
  };
  auto refuse_with = [&](const char* error_id, const std::string& message) {
    outcome.refused = true;
    copy_text(outcome.error_id, error_id);
    copy_text(outcome.message, message.c_str());
    return outcome;
  };
  auto refuse = [&](ListKind kind, int entries) {
    return refuse_with("rgbd:sensorUnavailable", describe_missing(kind, index, entries));
  };
  // A created generator that never generates would hold up every wait for all generators.
  auto start = [&](xn::Generator& generator, ListKind kind) {
    const XnStatus status = generator.StartGenerating();
    if (status == XN_STATUS_OK) return std::string();
    return node_of_sensor(kind, index) + " could not start generating" + status_reason(status) + "." +
           kSensorChecks;
  };

  if (config.serial[0] != '\0') {
    std::string present;
    if (!find_serial(context, config.serial, device_key, index, present)) {
      return refuse_with("rgbd:sensorUnavailable",
                         std::string("no attached sensor has the serial number '") + config.serial + "'. " +
                             (present.empty() ? std::string("No sensor reports a serial number.")
                                              : "Serial numbers present: " + present + ".") +
                             " rgbdSensorList lists the sensors.");
    }
    outcome.sensor_index = index;
  }
  bool found = false;
  auto select = [&](ListKind kind, xn::ProductionNode& generator) {
    if (device_key.empty()) return select_sensor(set.lists[kind], context, generator, index, found);
    return select_device(set.lists[kind], context, generator, device_key, found);
  };
  for (const MapNode& node : map_nodes) {
    if (!node.request.requested) continue;
    const NodeSettings& settings = node.request.settings;
    const int entries = select(node.kind, node.generator);
    if (!node.generator.IsValid()) return refuse(node.kind, entries);
    // Mode and mirroring first, so that the first frame delivered is already the one asked for.
    std::string why = apply_mode(node.generator, settings, node.kind, index);
    if (why.empty()) why = apply_mirror(node.generator, settings, node.kind, index);
    if (!why.empty()) return refuse_with("rgbd:modeUnavailable", why);
    why = start(node.generator, node.kind);
    if (!why.empty()) return refuse_with("rgbd:sensorUnavailable", why);
    node.flag = true;
  }

  std::string unsynced;
  if (config.frame_sync && flags.depth && flags.image && !frame_sync(*objects.depth, *objects.image, unsynced)) {
    return refuse_with("rgbd:frameSyncUnavailable", "The sensor at index " + std::to_string(index) +
                                                         " cannot pair its depth and image frames: " + unsynced +
                                                         ". Open it without frame_sync.");
  }

  if (config.hands.requested) {
    const int entries = select(kHandsList, *objects.hands);
    if (!objects.hands->IsValid()) return refuse(kHandsList, entries);
    const std::string why = start(*objects.hands, kHandsList);
    if (!why.empty()) return refuse_with("rgbd:sensorUnavailable", why);
    flags.hands = true;
  }

  if (config.user.requested) {
    const int entries = select(kUserList, *objects.user);
    if (!found) return refuse(kUserList, entries);
    // A user generator created in the context replaces the selected one when creation succeeds.
    objects.user->Create(context, nullptr, nullptr);
    if (!objects.user->IsValid()) return refuse(kUserList, entries);
    const std::string why = start(*objects.user, kUserList);
    if (!why.empty()) return refuse_with("rgbd:sensorUnavailable", why);
    flags.user = true;
  }
  // Each open of a set starts its own streams; until the set is first waited on, a sensor that
  // joins it starts them all again with its own, so that every sensor of the set begins at the
  // same frame however long the opens took.
  if (index != 0 && !set.waited_on) restart_streams_together(set);
  return outcome;
}

// No exception may leave the library: an allocation failure inside a route refuses the open.
template <class Route>
static OpenOutcome guarded(Route route) {
  try {
    return route();
  } catch (...) {
    OpenOutcome outcome;
    outcome.status = XN_STATUS_ALLOC_FAILED;
    outcome.refused = true;
    copy_text(outcome.error_id, "rgbd:outOfMemory");
    copy_text(outcome.message, "Out of memory while opening the sensor.");
    return outcome;
  }
}

OpenOutcome open_from_xml(const SensorObjects& objects, const char* path, const PlaybackSettings& settings) {
  PlaybackSettings own = settings;
  // Otherwise the file's recordings play as the file says, which the players are told again.
  const int file_repeats = own.repeat_given ? -1 : xml_recordings_repeat(path);
  if (file_repeats >= 0) {
    own.repeat = file_repeats == 1;
    own.repeat_given = true;
  }
  const OpenOutcome outcome = guarded([&] { return xml_route(objects, path, own); });
  if (!outcome.refused && outcome.status == XN_STATUS_OK) find_live(objects)->set->repeat = own.repeat;
  return outcome;
}

OpenOutcome open_from_recording(const SensorObjects& objects, const char* path, const PlaybackSettings& settings) {
  const OpenOutcome outcome = guarded([&] { return recording_route(objects, path, settings); });
  if (!outcome.refused && outcome.status == XN_STATUS_OK) find_live(objects)->set->repeat = settings.repeat;
  return outcome;
}

OpenOutcome open_from_config(const SensorObjects& objects, const SensorConfig& config, std::int32_t index) {
  return guarded([&] { return config_route(objects, config, index); });
}

}  // namespace runtime
}  // namespace rgbd
