// SPDX-License-Identifier: BSD-3-Clause
// The host layer: all that a plug-in sees of the host that calls it. Arguments are read through
// Arg, outputs are made as Value, and RGBD_PLUGIN(name) { ... } is the plug-in's entry point.
//
// Two back ends implement it from the same plug-in sources: the C MEX API (host_mex.cpp; MATLAB,
// and Octave's MEX interface) and Octave's native API (host_oct.cpp; .oct files, whose outputs are
// Octave arrays from the start and whose inputs are read without conversion). The build picks one
// with RGBD_HOST_OCT (native) or neither (MEX; RGBD_HOST_MATLAB marks MATLAB among the MEX hosts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(RGBD_HOST_OCT)
// Octave's own libraries are built without visibility flags: its declarations stay default, so
// that the plug-ins' hidden default does not hide Octave's symbols from them.
#pragma GCC visibility push(default)
#include <octave/oct.h>
#include <octave/oct-map.h>
#pragma GCC visibility pop
#else
#include <mex.h>
#endif

namespace rgbd {

// A failure to report to the host as an error with an identifier ("rgbd:...").
class Error : public std::runtime_error {
 public:
  Error(std::string id, const std::string& message) : std::runtime_error(message), id_(std::move(id)) {}
  const char* id() const { return id_.c_str(); }

 private:
  std::string id_;
};

// Truncates toward zero to a 32-bit signed integer; NaN gives 0 and out-of-range values saturate.
std::int32_t truncate_to_int32(double value);

namespace host {

#if defined(RGBD_HOST_OCT)
using ArgStorage = octave_value;    // shares the host's data; undefined when there is none
using ValueStorage = octave_value;
#else
using ArgStorage = const mxArray*;  // nullptr when there is none
using ValueStorage = mxArray*;
#endif

// The class of a host array.
enum class Type {
  kDouble, kSingle, kInt8, kUint8, kInt16, kUint16, kInt32, kUint32, kInt64, kUint64,
  kLogical, kChar, kString, kStruct, kCell, kOther,
};

// A read-only view of one input argument (or of a field of one), valid during the call. An Arg
// with nothing behind it (a missing field) is false, and every query says no for it.
class Arg {
 public:
  Arg() = default;
  explicit Arg(ArgStorage value) : value_(std::move(value)) {}
  explicit operator bool() const;

  Type type() const;
  std::string class_name() const;
  bool is_struct() const { return type() == Type::kStruct; }
  bool is_char() const { return type() == Type::kChar; }
  bool is_string() const { return type() == Type::kString; }  // MATLAB's string class
  bool is_text() const { return is_char() || is_string(); }    // char or string, any shape
  bool is_logical() const { return type() == Type::kLogical; }
  bool is_numeric() const;                                     // double, single or an integer class
  bool is_complex() const;
  bool is_sparse() const;

  std::size_t numel() const;
  bool empty() const { return numel() == 0; }
  std::vector<std::size_t> dims() const;  // at least two
  std::size_t rows() const;               // the first dimension
  std::size_t columns() const;            // the product of every dimension after the first

  // Numeric or logical, real, dense, one element; scalar() gives its value as a double.
  bool is_real_scalar() const;
  double scalar() const;

  // The text of a character row (or empty char array) or of a string scalar, NULs kept; false for
  // anything else, and for a string that has no text (a missing string).
  bool text(std::string& out) const;

  // The raw elements of a numeric, logical or char array, in the host's column-major order.
  const void* data() const;

  // Struct fields of element `index`; a missing field (or a non-struct) gives a false Arg.
  int field_count() const;
  std::string field_name(int number) const;
  Arg field(const char* name, std::size_t index = 0) const;
  // Several fields of element 0 at once (cheaper than one by one): fills out[0..count-1] and
  // returns the position of the first name that is missing, or -1 when all are there.
  int fields(const char* const* names, int count, Arg* out) const;

  // Element `index` of a cell array; a false Arg for anything else or past its end.
  Arg cell(std::size_t index) const;

 private:
  mutable ArgStorage value_{};  // mutable: data() may give a range its elements
};

// An output value under construction, handed to the host with Call::set_output or put into a
// struct field or cell.
class Value {
 public:
  Value() = default;
  explicit Value(ValueStorage value) : value_(std::move(value)) {}
  ValueStorage& native() { return value_; }  // the back end's own value, for the back ends

 private:
  ValueStorage value_{};
};

Value scalar(double value);
Value logical(bool value);
Value text(const std::string& value);
Value empty();  // the 0-by-0 double []

// A real numeric array of the element type T (std::uint8_t, std::uint16_t, float, double, ...)
// and the given dimensions. One that the plug-in overwrites element by element is left
// uninitialised, saving the host's zero-fill; any other is zero-filled. Throws std::bad_alloc when
// the memory cannot be had.
template <class T>
struct Numeric {
  Value value;
  T* data = nullptr;
};
template <class T>
Numeric<T> numeric(const std::vector<std::size_t>& dims, bool overwritten);
template <class T>
Numeric<T> numeric(std::initializer_list<std::size_t> dims, bool overwritten) {
  return numeric<T>(std::vector<std::size_t>(dims), overwritten);
}
// The element types that numeric() is defined for (each back end instantiates it for all).
#define RGBD_FOR_EACH_NUMERIC_TYPE(X)                                                      \
  X(double) X(float) X(std::int8_t) X(std::uint8_t) X(std::int16_t) X(std::uint16_t)       \
  X(std::int32_t) X(std::uint32_t) X(std::int64_t) X(std::uint64_t)

// A struct array of 1-by-count elements with the named fields, all [] until set.
class Struct {
 public:
  Struct(const char* const* names, int field_count, std::size_t count = 1) { create(names, field_count, count); }
  Struct(std::initializer_list<const char*> names, std::size_t count = 1) {
    create(names.begin(), static_cast<int>(names.size()), count);
  }
  void set(const char* name, Value value, std::size_t index = 0);
  Value release();

 private:
  void create(const char* const* names, int field_count, std::size_t count);
#if defined(RGBD_HOST_OCT)
  octave_map map_;
#else
  mxArray* array_ = nullptr;
#endif
};

// A 1-by-count cell array, all [] until set.
class Cell {
 public:
  explicit Cell(std::size_t count);
  void set(std::size_t index, Value value);
  Value release();

 private:
  ValueStorage value_{};
#if defined(RGBD_HOST_OCT)
  ::Cell cell_;
#endif
};

// One call of a plug-in: its arguments and outputs.
class Call {
 public:
#if defined(RGBD_HOST_OCT)
  Call(const char* function, const octave_value_list& args, int nargout);
  octave_value_list& outputs() { return outputs_; }
#else
  Call(const char* function, int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs);
#endif
  const char* function() const { return function_; }
  int nargin() const { return nargin_; }
  int nargout() const { return nargout_; }
  Arg arg(int i) const;
  // Output i; output 0 may be set even when nargout is 0 (it then becomes ans).
  void set_output(int i, Value value);

  // Argument counts; each throws Error (rgbd:notEnoughInputs, rgbd:tooManyInputs,
  // rgbd:tooManyOutputs) with a message that says what was expected.
  void require_args(int min_args, int max_args) const;
  void require_outputs(int max_outputs) const;

 private:
  const char* function_;
  int nargin_;
  int nargout_;
#if defined(RGBD_HOST_OCT)
  const octave_value_list& args_;
  octave_value_list outputs_;
#else
  mxArray** plhs_;
  const mxArray** prhs_;
#endif
};

// A warning with an identifier, shown as "<function>: <message>" in both hosts.
void warn(const char* id, const char* message);
// Text on the host's output.
void print(const char* text);

// Runs a plug-in's body and turns what it throws into a host error, raised only after every local
// of the body is gone, so that nothing leaks whichever way the host unwinds. Messages are written
// without a subject: both hosts show them as "<function>: <message>".
void run(Call& call, void (*body)(Call&));

#if defined(RGBD_HOST_OCT)
// The help text of the help file (<name>.m) beside the loaded .oct file, or "" without one.
std::string help_beside(const octave::dynamic_library& library, const char* name);
#endif

}  // namespace host

// Argument rules shared by every plug-in (host_common.cpp); each throws Error with a message that
// names the argument.
double require_real_scalar(const host::Arg& a, const char* what);
// Text is a character row or a string scalar. A NUL inside it would end it early where it is
// passed on (the call would act on a shorter name or path than the one given), so read_text and
// require_text refuse such text with rgbd:invalidArgument.
bool read_text(const host::Arg& a, std::string& text);  // false when a is not text
std::string require_text(const host::Arg& a, const char* what);

}  // namespace rgbd

// The entry point of a plug-in: RGBD_PLUGIN(rgbdColor) { ...body using `call`... }
#if defined(RGBD_HOST_OCT)
// DEFUN_DLD's pieces, with an installer of our own that is exported (Octave's headers export
// nothing under -fvisibility=hidden) and that documents the function by the help file beside it,
// as Octave does for MEX files.
#define RGBD_PLUGIN(name)                                                                                  \
  static void rgbd_plugin_body(::rgbd::host::Call& call);                                                \
  FORWARD_DECLARE_FUN(name);                                                                               \
  extern "C" __attribute__((visibility("default"))) octave_function* G##name(                             \
      const octave::dynamic_library& shl, bool relative) {                                                 \
    check_version(OCTAVE_API_VERSION, #name);                                                              \
    octave_dld_function* fcn =                                                                             \
        octave_dld_function::create(F##name, shl, #name, ::rgbd::host::help_beside(shl, #name));         \
    if (relative) fcn->mark_relative();                                                                    \
    return fcn;                                                                                            \
  }                                                                                                        \
  DECLARE_FUN(name, args, nargout) {                                                                       \
    ::rgbd::host::Call call(#name, args, nargout);                                                         \
    ::rgbd::host::run(call, rgbd_plugin_body);                                                             \
    return call.outputs();                                                                                 \
  }                                                                                                        \
  static void rgbd_plugin_body(::rgbd::host::Call& call)
#else
#define RGBD_PLUGIN(name)                                                                                  \
  static void rgbd_plugin_body(::rgbd::host::Call& call);                                                \
  extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[], int nrhs, \
                                                                     const mxArray* prhs[]) {              \
    ::rgbd::host::Call call(#name, nlhs, plhs, nrhs, prhs);                                                \
    ::rgbd::host::run(call, rgbd_plugin_body);                                                             \
  }                                                                                                        \
  static void rgbd_plugin_body(::rgbd::host::Call& call)
#endif
