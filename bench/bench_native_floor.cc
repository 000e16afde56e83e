// SPDX-License-Identifier: BSD-3-Clause
// The native floor of the whole-call frame benchmark (bench_frames.m): a native Octave function
// that only returns arrays of the given classes and sizes, made the way a native function makes
// its outputs (Octave's arrays come zero-filled):
//   [a, b] = rgbd_bench_native_floor(class_a, dims_a, class_b, dims_b)
//   rgbd_bench_native_floor(h)   returns at once: the host's cost of calling a native function.
#include <octave/oct.h>

#include <string>

namespace {

dim_vector dims_of(const octave_value& v) {
  const RowVector d = v.row_vector_value();
  dim_vector dims = dim_vector::alloc(d.numel() < 2 ? 2 : d.numel());
  dims(1) = 1;
  for (octave_idx_type k = 0; k < d.numel(); ++k) dims(k) = static_cast<octave_idx_type>(d(k));
  return dims;
}

octave_value array_of(const octave_value& class_name, const octave_value& dims_value) {
  const std::string name = class_name.string_value();
  const dim_vector dims = dims_of(dims_value);
  if (name == "uint8") return uint8NDArray(dims);
  if (name == "uint16") return uint16NDArray(dims);
  if (name == "single") return FloatNDArray(dims);
  error("rgbd_bench_native_floor: the class must be uint8, uint16 or single");
}

}  // namespace

DEFUN_DLD(rgbd_bench_native_floor, args, nargout,
          "-*- texinfo -*-\n[a, b] = rgbd_bench_native_floor (class_a, dims_a, class_b, dims_b)") {
  if (args.length() == 1) return octave_value_list();
  if (args.length() != 2 && args.length() != 4) print_usage();
  octave_value_list out;
  out(0) = array_of(args(0), args(1));
  if (args.length() == 4 && nargout >= 2) out(1) = array_of(args(2), args(3));
  return out;
}
