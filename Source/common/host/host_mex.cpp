// SPDX-License-Identifier: BSD-3-Clause
// The host layer on the C MEX API: MATLAB's MEX files and Octave's (.mex).
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "host/host.hpp"
#include "runtime/sensor_runtime.hpp"

namespace rgbd {
namespace host {

namespace {

// The error waiting to be raised; static so that raising it leaves nothing to destroy.
char pending_id[64];
char pending_message[2304];   // room for the runtime's longest message and the subject

// Tells the runtime that this plug-in is loaded, for as long as the host keeps it loaded.
struct PluginLifetime {
  // The static object below is constructed when the host loads this binary and destroyed when it
  // unloads it, so the two runtime calls stay paired.
  PluginLifetime() { runtime::plugin_loaded(); }
  ~PluginLifetime() { runtime::plugin_unloaded(); }
} plugin_lifetime;

// Octave's mexErrMsgIdAndTxt and mexWarnMsgIdAndTxt put "<function>: " before the text; MATLAB
// shows the text as given, so there the plug-in writes the same subject itself.
#ifdef RGBD_HOST_MATLAB
constexpr bool kHostNamesFunction = false;
#else
constexpr bool kHostNamesFunction = true;
#endif

// The message is passed as an argument, not as the format, so a percent sign in it is printed as
// is. Text that does not fit is cut and still ends in a NUL.
void format_message(char* out, std::size_t size, const char* message) {
  if (kHostNamesFunction) {
    std::snprintf(out, size, "%s", message);
  } else {
    std::snprintf(out, size, "%s: %s", mexFunctionName(), message);
  }
}

// Copies both texts because the exception that owns them dies at the end of its handler. The
// constant true lets a handler store the error and mark the failure in one statement.
bool store_error(const char* id, const char* message) {
  std::snprintf(pending_id, sizeof pending_id, "%s", id);
  format_message(pending_message, sizeof pending_message, message);
  return true;
}

// Maps an element type to its MEX class at compile time; numeric() creates the array with it, so
// it must agree with the T pointer that numeric() returns.
template <class T>
constexpr mxClassID class_of() {
  if constexpr (std::is_same_v<T, double>) return mxDOUBLE_CLASS;
  if constexpr (std::is_same_v<T, float>) return mxSINGLE_CLASS;
  if constexpr (std::is_same_v<T, std::int8_t>) return mxINT8_CLASS;
  if constexpr (std::is_same_v<T, std::uint8_t>) return mxUINT8_CLASS;
  if constexpr (std::is_same_v<T, std::int16_t>) return mxINT16_CLASS;
  if constexpr (std::is_same_v<T, std::uint16_t>) return mxUINT16_CLASS;
  if constexpr (std::is_same_v<T, std::int32_t>) return mxINT32_CLASS;
  if constexpr (std::is_same_v<T, std::uint32_t>) return mxUINT32_CLASS;
  if constexpr (std::is_same_v<T, std::int64_t>) return mxINT64_CLASS;
  if constexpr (std::is_same_v<T, std::uint64_t>) return mxUINT64_CLASS;
  return mxUNKNOWN_CLASS;
}

// Turns a null result from a create function into std::bad_alloc, which run() reports as
// rgbd:outOfMemory.
mxArray* checked(mxArray* a) {
  if (a == nullptr) throw std::bad_alloc();
  return a;
}

// An empty char array counts whatever its shape, so 3-by-0 passes, while a 2-by-5 char matrix does
// not.
bool is_char_row(const mxArray* a) {
  return a != nullptr && mxIsChar(a) && (mxGetM(a) <= 1 || mxGetNumberOfElements(a) == 0);
}

// The characters of a char row; a NUL inside is kept (as the first NUL, after the text before it).
std::string text_of_char_row(const mxArray* a) {
  // The C string from mxArrayToString ends at the first NUL, so the characters are scanned
  // separately. The text "ab", NUL, "cd" comes back as "ab" plus one NUL, which is enough for
  // read_text to refuse it.
  const mxChar* chars = mxGetChars(a);
  const std::size_t count = mxGetNumberOfElements(a);
  bool has_nul = false;
  for (std::size_t i = 0; chars != nullptr && i < count; ++i) has_nul = has_nul || chars[i] == 0;
  char* text = mxArrayToString(a);
  if (text == nullptr) throw std::bad_alloc();
  std::string result(text);
  mxFree(text);
  if (has_nul) result.push_back('\0');
  return result;
}

}  // namespace

Arg::operator bool() const { return value_ != nullptr; }

Type Arg::type() const {
  if (value_ == nullptr) return Type::kOther;
  switch (mxGetClassID(value_)) {
    case mxDOUBLE_CLASS: return Type::kDouble;
    case mxSINGLE_CLASS: return Type::kSingle;
    case mxINT8_CLASS: return Type::kInt8;
    case mxUINT8_CLASS: return Type::kUint8;
    case mxINT16_CLASS: return Type::kInt16;
    case mxUINT16_CLASS: return Type::kUint16;
    case mxINT32_CLASS: return Type::kInt32;
    case mxUINT32_CLASS: return Type::kUint32;
    case mxINT64_CLASS: return Type::kInt64;
    case mxUINT64_CLASS: return Type::kUint64;
    case mxLOGICAL_CLASS: return Type::kLogical;
    case mxCHAR_CLASS: return Type::kChar;
    case mxSTRUCT_CLASS: return Type::kStruct;
    case mxCELL_CLASS: return Type::kCell;
    // MATLAB's string class has no class ID of its own in the C API, so it is recognised by name.
    default: return mxIsClass(value_, "string") ? Type::kString : Type::kOther;
  }
}

std::string Arg::class_name() const { return value_ != nullptr ? mxGetClassName(value_) : "nothing"; }
bool Arg::is_numeric() const { return value_ != nullptr && mxIsNumeric(value_); }
bool Arg::is_complex() const { return value_ != nullptr && mxIsComplex(value_); }
bool Arg::is_sparse() const { return value_ != nullptr && mxIsSparse(value_); }
std::size_t Arg::numel() const { return value_ != nullptr ? mxGetNumberOfElements(value_) : 0; }

std::vector<std::size_t> Arg::dims() const {
  if (value_ == nullptr) return {0, 0};
  const mwSize* d = mxGetDimensions(value_);
  // The host's array of extents is copied, so the vector does not depend on the mxArray.
  return std::vector<std::size_t>(d, d + mxGetNumberOfDimensions(value_));
}

std::size_t Arg::rows() const { return value_ != nullptr ? mxGetM(value_) : 0; }
// mxGetN multiplies all dimensions after the first: a 480-by-640-by-3 array has 1920 columns.
std::size_t Arg::columns() const { return value_ != nullptr ? mxGetN(value_) : 0; }

bool Arg::is_real_scalar() const {
  return value_ != nullptr && (mxIsNumeric(value_) || mxIsLogical(value_)) && !mxIsComplex(value_) &&
         !mxIsSparse(value_) && mxGetNumberOfElements(value_) == 1;
}

// Call this only after is_real_scalar() has said yes; the pointer is not tested here.
double Arg::scalar() const { return mxGetScalar(value_); }

// Char rows are read directly and a string scalar is converted by the host first. The output
// string is left unchanged when the result is false.
bool Arg::text(std::string& out) const {
  if (is_char_row(value_)) {
    out = text_of_char_row(value_);
    return true;
  }
  if (!is_string() || mxGetNumberOfElements(value_) != 1) return false;
  // The host's own char() of the string scalar; false when it fails (a missing string) or gives no row.
  mxArray* input = const_cast<mxArray*>(value_);
  mxArray* converted = nullptr;
  // The trapping call returns a failure as an array instead of jumping out past C++ destructors.
  // That array belongs to this function and is destroyed here.
  if (mxArray* failure = mexCallMATLABWithTrap(1, &converted, 1, &input, "char")) {
    mxDestroyArray(failure);
    return false;
  }
  const bool row = is_char_row(converted);
  if (row) {
    // Copying the text can throw, and the converted array is a temporary owned here, so it is
    // destroyed before the exception moves on.
    try {
      out = text_of_char_row(converted);
    } catch (...) {
      mxDestroyArray(converted);
      throw;
    }
  }
  mxDestroyArray(converted);
  return row;
}

// Points into the host's own array, without a copy; it must not be written to or kept after the
// call.
const void* Arg::data() const { return value_ != nullptr ? mxGetData(value_) : nullptr; }

int Arg::field_count() const { return value_ != nullptr && mxIsStruct(value_) ? mxGetNumberOfFields(value_) : 0; }
// The number must lie between 0 and field_count() - 1, as it goes to the host unchecked.
std::string Arg::field_name(int number) const { return mxGetFieldNameByNumber(value_, number); }

// The index is tested before the host sees it. An absent name gives a null pointer, and so a false
// Arg.
Arg Arg::field(const char* name, std::size_t index) const {
  if (value_ == nullptr || !mxIsStruct(value_) || index >= mxGetNumberOfElements(value_)) return Arg();
  return Arg(mxGetField(value_, index, name));
}

Arg Arg::cell(std::size_t index) const {
  if (value_ == nullptr || !mxIsCell(value_) || index >= mxGetNumberOfElements(value_)) return Arg();
  return Arg(mxGetCell(value_, index));
}

// The loop goes on after a missing name so that every entry of out is set. With the second and
// third of three names missing, it returns 1 and leaves those two entries false.
int Arg::fields(const char* const* names, int count, Arg* out) const {
  int missing = -1;
  for (int i = 0; i < count; ++i) {
    out[i] = field(names[i]);
    if (!out[i] && missing < 0) missing = i;
  }
  return missing;
}

Value scalar(double value) { return Value(checked(mxCreateDoubleScalar(value))); }
Value logical(bool value) { return Value(checked(mxCreateLogicalScalar(value))); }
// The text passes as a C string, so it ends at its first NUL.
Value text(const std::string& value) { return Value(checked(mxCreateString(value.c_str()))); }
Value empty() { return Value(checked(mxCreateDoubleMatrix(0, 0, mxREAL))); }

template <class T>
Numeric<T> numeric(const std::vector<std::size_t>& dims, bool overwritten) {
  std::vector<mwSize> d(dims.begin(), dims.end());
  // An uninitialised array holds arbitrary values, so a caller that passes true must write every
  // element before handing it on.
  mxArray* a = overwritten ? mxCreateUninitNumericArray(d.size(), d.data(), class_of<T>(), mxREAL)
                           : mxCreateNumericArray(d.size(), d.data(), class_of<T>(), mxREAL);
  // The null check has to precede mxGetData, which needs a real array.
  checked(a);
  return {Value(a), static_cast<T*>(mxGetData(a))};
}

#define RGBD_NUMERIC(T) template Numeric<T> numeric<T>(const std::vector<std::size_t>&, bool);
// The template's body is visible only in this source, so plug-ins link against the instantiations
// made here for each listed type.
RGBD_FOR_EACH_NUMERIC_TYPE(RGBD_NUMERIC)
#undef RGBD_NUMERIC

void Struct::create(const char* const* names, int field_count, std::size_t count) {
  // The cast only fits the API's parameter type.
  array_ = checked(mxCreateStructMatrix(1, count, field_count, const_cast<const char**>(names)));
}

// mxSetField does not free the value it replaces, so a field set twice frees the first here.
void Struct::set(const char* name, Value value, std::size_t index) {
  if (mxArray* old = mxGetField(array_, index, name)) mxDestroyArray(old);
  // The struct now owns the array, so the same Value must not go into another field or output.
  mxSetField(array_, index, name, value.native());
}

// Hands over the array without a copy. Struct has no destructor, so one abandoned by an exception
// is left to the MEX memory manager, which frees temporary arrays when the call ends.
Value Struct::release() { return Value(array_); }

Cell::Cell(std::size_t count) : value_(checked(mxCreateCellMatrix(1, count))) {}
void Cell::set(std::size_t index, Value value) { mxSetCell(value_, index, value.native()); }
Value Cell::release() { return Value(value_); }

Call::Call(const char* function, int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs)
    : function_(function), nargin_(nrhs), nargout_(nlhs), plhs_(plhs), prhs_(prhs) {}

// An argument past the given count is a false Arg, so a body can test an optional argument without
// looking at nargin().
Arg Call::arg(int i) const { return i < nargin_ ? Arg(prhs_[i]) : Arg(); }

void Call::set_output(int i, Value value) {
  // With nargout 0 or 1 only output 0 is stored, and with 2 outputs 0 and 1; any other value is
  // dropped because plhs has no slot for it.
  if (i < (nargout_ > 0 ? nargout_ : 1)) plhs_[i] = value.native();
}

void warn(const char* id, const char* message) {
  char text[2304];
  format_message(text, sizeof text, message);
  mexWarnMsgIdAndTxt(id, "%s", text);
}

void print(const char* text) { mexPrintf("%s", text); }

// Error and std::bad_alloc both derive from std::exception, so their handlers must come before the
// general one, or their identifiers would become rgbd:internal.
void run(Call& call, void (*body)(Call&)) {
  bool failed = false;
  try {
    body(call);
  } catch (const Error& e) {
    failed = store_error(e.id(), e.what());
  } catch (const std::bad_alloc&) {
    failed = store_error("rgbd:outOfMemory", "Out of memory.");
  } catch (const std::exception& e) {
    failed = store_error("rgbd:internal", e.what());
  }
  // This call does not return, so it stands outside the try block: by now the body's locals and
  // the exception are destroyed, and the texts are in static storage.
  if (failed) mexErrMsgIdAndTxt(pending_id, "%s", pending_message);
}

}  // namespace host
}  // namespace rgbd
