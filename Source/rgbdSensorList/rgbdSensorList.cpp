// SPDX-License-Identifier: BSD-3-Clause
// rgbdSensorList: the attached sensors, without opening them: index, name, vendor, serial number
// and which of depth, image and IR each offers.
//   list = rgbdSensorList()
#include "host/host.hpp"
#include "runtime/sensor_runtime.hpp"

using namespace rgbd;

RGBD_PLUGIN(rgbdSensorList) {
  call.require_args(0, 0);
  call.require_outputs(1);
  const SensorList list = runtime::list_sensors();
  if (!list.ok) throw Error("rgbd:sensorUnavailable", list.message);

  host::Struct out({"index", "name", "vendor", "serial", "depth", "image", "ir"},
                   static_cast<std::size_t>(list.count));
  for (int i = 0; i < list.count; ++i) {
    const ListedSensor& s = list.sensors[i];
    const std::size_t k = static_cast<std::size_t>(i);
    out.set("index", host::scalar(s.index), k);
    out.set("name", host::text(s.name), k);
    out.set("vendor", host::text(s.vendor), k);
    out.set("serial", host::text(s.serial), k);
    out.set("depth", host::logical(s.depth), k);
    out.set("image", host::logical(s.image), k);
    out.set("ir", host::logical(s.ir), k);
  }
  call.set_output(0, out.release());
}
