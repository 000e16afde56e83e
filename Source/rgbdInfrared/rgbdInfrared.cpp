// rgbdInfrared: the infrared map and, on request, the depth map that the last rgbdSync latched, in
// the host's column-major layout.
//   ir = rgbdInfrared(handle)
//   [ir, depth] = rgbdInfrared(handle)
#include <cstddef>
#include <cstdint>

#include "copy_kernels.hpp"
#include "mex_glue.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdInfrared";
constexpr std::size_t kDefaultWidth = 640;
constexpr std::size_t kDefaultHeight = 480;

// A 16-bit map's size and, when it can be copied safely, its data; without data its output is zeros.
struct Frame {
  std::size_t width = kDefaultWidth;
  std::size_t height = kDefaultHeight;
  const std::uint16_t* data = nullptr;
};

// Takes the data only when the buffer holds every pixel the copy reads.
template <class MetaData>
Frame u16_frame(const MetaData& md) {
  const std::size_t needed = std::size_t(md.XRes()) * md.YRes() * sizeof(std::uint16_t);
  const bool copyable = md.Data() != nullptr && md.DataSize() >= needed;
  return {md.XRes(), md.YRes(), copyable ? md.Data() : nullptr};
}

// A copy overwrites every element, so the host's zero-fill is skipped for it.
mxArray* u16_output(const Frame& f) {
  const mwSize dims[2] = {mwSize(f.height), mwSize(f.width)};
  mxArray* out = f.data != nullptr ? mxCreateUninitNumericArray(2, const_cast<mwSize*>(dims), mxUINT16_CLASS, mxREAL)
                                   : mxCreateNumericArray(2, dims, mxUINT16_CLASS, mxREAL);
  if (out == nullptr) throw std::bad_alloc();
  if (f.data != nullptr) copy_u16_to_columns(f.data, f.width, f.height, static_cast<std::uint16_t*>(mxGetData(out)));
  return out;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  run_plugin([&] {
    require_arg_count(kFunction, nrhs, 1, 1);
    require_output_count(kFunction, nlhs, 2);
    const DecodedHandle handle = decode_live_handle(kFunction, prhs[0]);
    const SensorObjects& o = handle.objects;
    const XnNodeHandle ir_node = node_of(o.ir);
    const XnNodeHandle depth_node = node_of(o.depth);

    // Each stream has its own gate. The depth metadata is refreshed even when only the IR map is
    // asked for, so that it always describes the latched frame.
    Frame ir, depth;
    if (handle.context_initialised && handle.nodes.ir && ir_node != nullptr) {
      xnGetIRMetaData(ir_node, o.ir_md->GetUnderlying());
      ir = u16_frame(*o.ir_md);
    }
    if (handle.context_initialised && handle.nodes.depth && depth_node != nullptr) {
      xnGetDepthMetaData(depth_node, o.depth_md->GetUnderlying());
      depth = u16_frame(*o.depth_md);
    }

    plhs[0] = u16_output(ir);
    if (nlhs >= 2) plhs[1] = u16_output(depth);
  });
}
