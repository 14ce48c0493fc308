#pragma once

#include "modes/api/api_entry.h"

#include <array>

namespace tarn {

// Completion and call-tip entries for the string methods and built-in functions
// that every mode offers. Every entry is documented.
extern const std::array<ApiEntry, 81> SHARED_APIS;

} // namespace tarn
