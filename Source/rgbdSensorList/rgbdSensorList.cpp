// SPDX-License-Identifier: BSD-3-Clause
// rgbdSensorList: the attached sensors, without opening them: index, name, vendor, serial number
// and which of depth, image and IR each offers.
//   list = rgbdSensorList()
#include <new>

#include "mex_glue.hpp"
#include "sensor_runtime.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdSensorList";

mxArray* checked(mxArray* a) {
  if (a == nullptr) throw std::bad_alloc();
  return a;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray*[]) {
  run_plugin([&] {
    require_arg_count(kFunction, nrhs, 0, 0);
    require_output_count(kFunction, nlhs, 1);
    const SensorList list = runtime::list_sensors();
    if (!list.ok) throw Error("rgbd:sensorUnavailable", list.message);

    static const char* const fields[] = {"index", "name", "vendor", "serial", "depth", "image", "ir"};
    mxArray* out = checked(mxCreateStructMatrix(1, list.count, 7, const_cast<const char**>(fields)));
    plhs[0] = out;
    for (int i = 0; i < list.count; ++i) {
      const ListedSensor& s = list.sensors[i];
      mxSetField(out, i, "index", checked(mxCreateDoubleScalar(s.index)));
      mxSetField(out, i, "name", checked(mxCreateString(s.name)));
      mxSetField(out, i, "vendor", checked(mxCreateString(s.vendor)));
      mxSetField(out, i, "serial", checked(mxCreateString(s.serial)));
      mxSetField(out, i, "depth", checked(mxCreateLogicalScalar(s.depth)));
      mxSetField(out, i, "image", checked(mxCreateLogicalScalar(s.image)));
      mxSetField(out, i, "ir", checked(mxCreateLogicalScalar(s.ir)));
    }
  });
}
