// rgbdColor: the colour image and the depth map that the last rgbdSync latched, in the host's
// column-major layout.
//   [rgb, depth] = rgbdColor(handle)
#include <cstddef>
#include <cstdint>

#include "copy_kernels.hpp"
#include "mex_glue.hpp"
#include "sensor_handle.hpp"

using namespace rgbd;

namespace {

constexpr const char* kFunction = "rgbdColor";
constexpr std::size_t kDefaultWidth = 640;
constexpr std::size_t kDefaultHeight = 480;

// A map's size and, when it can be copied safely, its data; without data its output is zeros.
struct Frame {
  std::size_t width = kDefaultWidth;
  std::size_t height = kDefaultHeight;
  const void* data = nullptr;
};

// The buffer must hold every pixel the copy reads, in the layout the copy assumes.
bool holds_whole_map(const xn::MapMetaData& md, std::size_t bytes_per_pixel) {
  const std::size_t needed = std::size_t(md.XRes()) * md.YRes() * bytes_per_pixel;
  return md.Data() != nullptr && md.DataSize() >= needed;
}

Frame colour_frame(const xn::ImageMetaData& md) {
  const bool copyable = md.PixelFormat() == XN_PIXEL_FORMAT_RGB24 && holds_whole_map(md, sizeof(XnRGB24Pixel));
  return {md.XRes(), md.YRes(), copyable ? md.Data() : nullptr};
}

Frame depth_frame(const xn::DepthMetaData& md) {
  return {md.XRes(), md.YRes(), holds_whole_map(md, sizeof(XnDepthPixel)) ? md.Data() : nullptr};
}

// A copy overwrites every element, so the host's zero-fill is skipped for it.
mxArray* new_output(mwSize ndims, const mwSize* dims, mxClassID type, bool overwritten) {
  mxArray* a = overwritten ? mxCreateUninitNumericArray(ndims, const_cast<mwSize*>(dims), type, mxREAL)
                           : mxCreateNumericArray(ndims, dims, type, mxREAL);
  if (a == nullptr) throw std::bad_alloc();
  return a;
}

mxArray* colour_output(const Frame& f) {
  const mwSize dims[3] = {mwSize(f.height), mwSize(f.width), 3};
  mxArray* out = new_output(3, dims, mxUINT8_CLASS, f.data != nullptr);
  if (f.data != nullptr) {
    copy_rgb24_to_planes(static_cast<const std::uint8_t*>(f.data), f.width, f.height,
                         static_cast<std::uint8_t*>(mxGetData(out)));
  }
  return out;
}

mxArray* depth_output(const Frame& f) {
  const mwSize dims[2] = {mwSize(f.height), mwSize(f.width)};
  mxArray* out = new_output(2, dims, mxUINT16_CLASS, f.data != nullptr);
  if (f.data != nullptr) {
    copy_u16_to_columns(static_cast<const std::uint16_t*>(f.data), f.width, f.height,
                        static_cast<std::uint16_t*>(mxGetData(out)));
  }
  return out;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  run_plugin([&] {
    require_arg_count(kFunction, nrhs, 1, 1);
    require_output_count(kFunction, nlhs, 2);
    const DecodedHandle handle = decode_live_handle(kFunction, prhs[0]);
    const SensorObjects& o = handle.objects;
    const XnNodeHandle image_node = node_of(o.image);
    const XnNodeHandle depth_node = node_of(o.depth);

    // Both maps or neither: a sensor without one of the two nodes gets zeros for both.
    const bool available = handle.context_initialised && handle.nodes.image && handle.nodes.depth &&
                           image_node != nullptr && depth_node != nullptr;
    Frame colour, depth;
    if (available) {
      xnGetImageMetaData(image_node, o.image_md->GetUnderlying());
      xnGetDepthMetaData(depth_node, o.depth_md->GetUnderlying());
      colour = colour_frame(*o.image_md);
      depth = depth_frame(*o.depth_md);
    }

    plhs[0] = colour_output(colour);
    if (nlhs >= 2) plhs[1] = depth_output(depth);
  });
}
