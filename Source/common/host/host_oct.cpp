// SPDX-License-Identifier: BSD-3-Clause
// The host layer on Octave's native API (.oct files): arguments are Octave's own values, read in
// place, and outputs are made as Octave arrays from the start, so no call converts or copies them.
#include <cstdio>
#include <memory>
#include <new>
#include <type_traits>

#include "host/host.hpp"

#pragma GCC visibility push(default)
#include <octave/interpreter.h>
#include <octave/parse.h>
#pragma GCC visibility pop

#include "runtime/sensor_runtime.hpp"

namespace rgbd {
namespace host {

namespace {

// The error waiting to be raised, and the function that raises it; static so that raising it
// leaves nothing to destroy.
char pending_id[64];
char pending_message[2304];   // room for the runtime's longest message and the subject
const char* current_function = "rgbd";

// Tells the runtime that this plug-in is loaded, for as long as the host keeps it loaded: Octave
// closes an .oct file when its function is cleared, which runs this destructor.
struct PluginLifetime {
  PluginLifetime() { runtime::plugin_loaded(); }
  ~PluginLifetime() { runtime::plugin_unloaded(); }
} plugin_lifetime;

// Octave names the function of a MEX file's errors and warnings itself; an .oct file's own
// messages get the same "<function>: " here.
void format_message(char* out, std::size_t size, const char* message) {
  std::snprintf(out, size, "%s: %s", current_function, message);
}

bool store_error(const char* id, const char* message) {
  std::snprintf(pending_id, sizeof pending_id, "%s", id);
  format_message(pending_message, sizeof pending_message, message);
  return true;
}

// The Octave array type for an element type.
template <class T> struct Native;
template <> struct Native<double> { using Array = NDArray; };
template <> struct Native<float> { using Array = FloatNDArray; };
template <> struct Native<std::int8_t> { using Array = int8NDArray; };
template <> struct Native<std::uint8_t> { using Array = uint8NDArray; };
template <> struct Native<std::int16_t> { using Array = int16NDArray; };
template <> struct Native<std::uint16_t> { using Array = uint16NDArray; };
template <> struct Native<std::int32_t> { using Array = int32NDArray; };
template <> struct Native<std::uint32_t> { using Array = uint32NDArray; };
template <> struct Native<std::int64_t> { using Array = int64NDArray; };
template <> struct Native<std::uint64_t> { using Array = uint64NDArray; };

// Elements taken from the array's own allocator without constructing them: Octave's integer
// elements would otherwise each be zeroed first.
template <class E, class Alloc>
Array<E, Alloc> uninitialised(const dim_vector& dv, const Array<E, Alloc>*) {
  static_assert(std::is_trivially_destructible_v<E>, "the elements are never constructed");
  Alloc alloc;
  E* data = std::allocator_traits<Alloc>::allocate(alloc, dv.safe_numel());
  return Array<E, Alloc>(data, dv, alloc);
}

dim_vector to_dim_vector(const std::vector<std::size_t>& dims) {
  dim_vector dv;
  dv.resize(dims.size() < 2 ? 2 : static_cast<int>(dims.size()), 1);
  for (std::size_t i = 0; i < dims.size(); ++i) dv(i) = static_cast<octave_idx_type>(dims[i]);
  return dv;
}

bool is_char_row(const octave_value& v) {
  return v.is_string() && (v.rows() <= 1 || v.numel() == 0);
}

std::string text_of_char_row(const octave_value& v) {
  const charNDArray chars = v.char_array_value();
  return std::string(chars.data(), static_cast<std::size_t>(chars.numel()));
}

}  // namespace

Arg::operator bool() const { return value_.is_defined(); }

Type Arg::type() const {
  if (!value_.is_defined()) return Type::kOther;
  switch (value_.builtin_type()) {
    case btyp_double: case btyp_complex: return Type::kDouble;
    case btyp_float: case btyp_float_complex: return Type::kSingle;
    case btyp_int8: return Type::kInt8;
    case btyp_uint8: return Type::kUint8;
    case btyp_int16: return Type::kInt16;
    case btyp_uint16: return Type::kUint16;
    case btyp_int32: return Type::kInt32;
    case btyp_uint32: return Type::kUint32;
    case btyp_int64: return Type::kInt64;
    case btyp_uint64: return Type::kUint64;
    case btyp_bool: return Type::kLogical;
    case btyp_char: return Type::kChar;
    case btyp_struct: return Type::kStruct;
    case btyp_cell: return Type::kCell;
    default: return value_.class_name() == "string" ? Type::kString : Type::kOther;
  }
}

std::string Arg::class_name() const { return value_.is_defined() ? value_.class_name() : "nothing"; }
bool Arg::is_numeric() const { return value_.is_defined() && value_.isnumeric(); }
bool Arg::is_complex() const { return value_.is_defined() && value_.iscomplex(); }
bool Arg::is_sparse() const { return value_.is_defined() && value_.issparse(); }
std::size_t Arg::numel() const { return value_.is_defined() ? static_cast<std::size_t>(value_.numel()) : 0; }

std::vector<std::size_t> Arg::dims() const {
  if (!value_.is_defined()) return {0, 0};
  const dim_vector dv = value_.dims();
  std::vector<std::size_t> out(dv.ndims());
  for (int i = 0; i < dv.ndims(); ++i) out[i] = static_cast<std::size_t>(dv(i));
  return out;
}

std::size_t Arg::rows() const { return value_.is_defined() ? static_cast<std::size_t>(value_.rows()) : 0; }

std::size_t Arg::columns() const {
  if (!value_.is_defined()) return 0;
  const dim_vector dv = value_.dims();
  std::size_t n = 1;
  for (int i = 1; i < dv.ndims(); ++i) n *= static_cast<std::size_t>(dv(i));
  return n;
}

bool Arg::is_real_scalar() const {
  return value_.is_defined() && (value_.isnumeric() || value_.islogical()) && !value_.iscomplex() &&
         !value_.issparse() && value_.numel() == 1;
}

double Arg::scalar() const { return value_.double_value(); }

bool Arg::text(std::string& out) const {
  if (!value_.is_defined()) return false;
  if (is_char_row(value_)) {
    out = text_of_char_row(value_);
    return true;
  }
  if (!is_string() || value_.numel() != 1) return false;
  // The string's own char(); false when it fails (a missing string) or gives no row.
  octave_value converted;
  try {
    const octave_value_list result = octave::feval("char", octave_value_list(value_), 1);
    if (result.length() > 0) converted = result(0);
  } catch (const octave::execution_exception&) {
    if (octave::interpreter* interpreter = octave::interpreter::the_interpreter()) {
      interpreter->recover_from_exception();
    }
    return false;
  }
  if (!converted.is_defined() || !is_char_row(converted)) return false;
  out = text_of_char_row(converted);
  return true;
}

const void* Arg::data() const {
  if (!value_.is_defined()) return nullptr;
  const void* data = value_.mex_get_data();
  if (data == nullptr && (value_.isnumeric() || value_.islogical())) {
    // A range (1:n) has no elements of its own until it is made a full array.
    value_ = value_.full_value();
    data = value_.mex_get_data();
  }
  return data;
}

int Arg::field_count() const { return is_struct() ? static_cast<int>(value_.map_keys().numel()) : 0; }
std::string Arg::field_name(int number) const { return value_.map_keys()(number); }

Arg Arg::field(const char* name, std::size_t index) const {
  if (!is_struct() || index >= numel()) return Arg();
  if (value_.numel() == 1) return Arg(value_.scalar_map_value().getfield(name));
  const octave_map map = value_.map_value();
  if (!map.isfield(name)) return Arg();
  return Arg(map.contents(name)(static_cast<octave_idx_type>(index)));
}

Arg Arg::cell(std::size_t index) const {
  if (!value_.iscell() || index >= numel()) return Arg();
  return Arg(value_.cell_value()(static_cast<octave_idx_type>(index)));
}

namespace {

// Where the names of the last several-field lookup sit in a struct's field list. Structs made
// alike share one field list (a sensor handle passed from call to call keeps the one rgbdOpen made
// it with), so the names are looked up once per field list, not once per call.
struct FieldPositions {
  const char* const* names = nullptr;
  int count = 0;
  octave_fields keys;
  std::vector<octave_idx_type> positions;
} last_lookup;

const std::vector<octave_idx_type>& positions_of(const octave_fields& keys, const char* const* names, int count) {
  if (last_lookup.names != names || last_lookup.count != count || !last_lookup.keys.is_same(keys)) {
    last_lookup.positions.resize(count);
    for (int i = 0; i < count; ++i) last_lookup.positions[i] = keys.getfield(names[i]);
    last_lookup.names = names;
    last_lookup.count = count;
    last_lookup.keys = keys;
  }
  return last_lookup.positions;
}

}  // namespace

// The struct's map is taken once for all the names: one copy of its field list, not one per name.
int Arg::fields(const char* const* names, int count, Arg* out) const {
  int missing = -1;
  if (!is_struct() || value_.numel() < 1) {
    for (int i = 0; i < count; ++i) out[i] = Arg();
    return count > 0 ? 0 : -1;
  }
  if (value_.numel() == 1) {
    const octave_scalar_map map = value_.scalar_map_value();
    const std::vector<octave_idx_type>& positions = positions_of(map.keys(), names, count);
    for (int i = 0; i < count; ++i) {
      const octave_idx_type k = positions[i];
      out[i] = k >= 0 ? Arg(map.contents(k)) : Arg();
      if (k < 0 && missing < 0) missing = i;
    }
    return missing;
  }
  for (int i = 0; i < count; ++i) {
    out[i] = field(names[i]);
    if (!out[i] && missing < 0) missing = i;
  }
  return missing;
}

Value scalar(double value) { return Value(octave_value(value)); }
Value logical(bool value) { return Value(octave_value(value)); }
Value text(const std::string& value) { return Value(octave_value(value)); }
Value empty() { return Value(octave_value(Matrix())); }

template <class T>
Numeric<T> numeric(const std::vector<std::size_t>& dims, bool overwritten) {
  using NativeArray = typename Native<T>::Array;
  using Element = typename NativeArray::element_type;
  static_assert(sizeof(Element) == sizeof(T), "the elements are stored as T");
  const dim_vector dv = to_dim_vector(dims);
  NativeArray array = overwritten ? NativeArray(uninitialised(dv, static_cast<const Array<Element>*>(nullptr)))
                                  : NativeArray(dv, Element(0));
  // Every object that outlives the call is made by Octave's own code (here octave_value's
  // constructor, which shares the array's elements): an object made in this file could point into
  // the .oct file (a vtable of an inline class), which Octave unloads at "clear functions" while
  // the value lives on. The elements are written through the value's own data, which is the
  // array's, or the scalar's when Octave makes a 1-by-1 array a scalar.
  octave_value value(array);
  T* data = static_cast<T*>(const_cast<void*>(value.mex_get_data()));
  return {Value(std::move(value)), data};
}

#define RGBD_NUMERIC(T) template Numeric<T> numeric<T>(const std::vector<std::size_t>&, bool);
RGBD_FOR_EACH_NUMERIC_TYPE(RGBD_NUMERIC)
#undef RGBD_NUMERIC

void Struct::create(const char* const* names, int field_count, std::size_t count) {
  string_vector keys(field_count);
  for (int i = 0; i < field_count; ++i) keys(i) = names[i];
  map_ = octave_map(dim_vector(1, static_cast<octave_idx_type>(count)), keys);
}

void Struct::set(const char* name, Value value, std::size_t index) {
  map_.contents(name)(static_cast<octave_idx_type>(index)) = value.native();
}

Value Struct::release() {
  if (map_.numel() == 1) return Value(octave_value(map_.checkelem(0)));
  return Value(octave_value(map_));
}

Cell::Cell(std::size_t count) : cell_(dim_vector(1, static_cast<octave_idx_type>(count))) {}
void Cell::set(std::size_t index, Value value) { cell_(static_cast<octave_idx_type>(index)) = value.native(); }
Value Cell::release() { return Value(octave_value(cell_)); }

Call::Call(const char* function, const octave_value_list& args, int nargout)
    : function_(function), nargin_(static_cast<int>(args.length())), nargout_(nargout), args_(args) {}

Arg Call::arg(int i) const { return i < nargin_ ? Arg(args_(i)) : Arg(); }

void Call::set_output(int i, Value value) {
  if (i < (nargout_ > 0 ? nargout_ : 1)) outputs_(i) = value.native();
}

void warn(const char* id, const char* message) {
  char text[2304];
  format_message(text, sizeof text, message);
  warning_with_id(id, "%s", text);
}

void print(const char* text) { octave_stdout << text; }

void run(Call& call, void (*body)(Call&)) {
  current_function = call.function();
  bool failed = false;
  try {
    body(call);
  } catch (const octave::execution_exception&) {
    throw;  // the host's own error, raised by the host
  } catch (const octave::interrupt_exception&) {
    throw;
  } catch (const Error& e) {
    failed = store_error(e.id(), e.what());
  } catch (const std::bad_alloc&) {
    failed = store_error("rgbd:outOfMemory", "Out of memory.");
  } catch (const std::exception& e) {
    failed = store_error("rgbd:internal", e.what());
  }
  if (failed) {
    call.outputs() = octave_value_list();
    error_with_id(pending_id, "%s", pending_message);
  }
}

std::string help_beside(const octave::dynamic_library& library, const char* name) {
  const std::string file = library.file_name();
  const std::size_t dot = file.rfind('.');
  const std::size_t slash = file.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  const std::string help_file = file.substr(0, dot) + ".m";
  const std::string dir = slash != std::string::npos ? file.substr(0, slash) : ".";
  octave::interpreter* interpreter = octave::interpreter::the_interpreter();
  if (interpreter == nullptr) return "";
  try {
    const octave_value parsed =
        octave::parse_fcn_file(*interpreter, help_file, name, dir, "", "", false, false, false, false);
    octave_function* function = parsed.is_defined() ? parsed.function_value(true) : nullptr;
    return function != nullptr ? function->doc_string() : "";
  } catch (const octave::execution_exception&) {
    interpreter->recover_from_exception();
    return "";
  }
}

}  // namespace host
}  // namespace rgbd
