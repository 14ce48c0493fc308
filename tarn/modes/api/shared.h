#pragma once

#include <array>

namespace tarn {

// Completion and call-tip entries for the string methods and built-in functions
// that every mode offers. An entry is a head (the name and its argument list,
// ending in one blank), a line feed and one or more lines of documentation.
extern const std::array<const char *, 81> SHARED_APIS;

} // namespace tarn
