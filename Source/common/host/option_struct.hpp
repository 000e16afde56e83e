// SPDX-License-Identifier: BSD-3-Clause
// Options structs of the plug-ins: a 1-by-1 struct of named settings, each field optional.
#pragma once

#include <initializer_list>

#include "host/host.hpp"

namespace rgbd {

// True for [] (any empty numeric array): the caller gave no options.
bool is_no_options(const host::Arg& options);

// Checks that options is a 1-by-1 struct whose fields are all among known; a misspelt field would
// otherwise be ignored without a word. Throws rgbd:invalidOptions.
void require_options(const char* function, const host::Arg& options, std::initializer_list<const char*> known);

// A field that is a flag: set when not 0 (NaN is set); fallback when the field is missing.
bool option_flag(const char* function, const host::Arg& options, const char* name, bool fallback);

// A field that is a real number; fallback when the field is missing.
double option_number(const char* function, const host::Arg& options, const char* name, double fallback);

}  // namespace rgbd
