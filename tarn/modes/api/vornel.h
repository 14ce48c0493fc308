#pragma once

#include <array>

namespace tarn {

// Completion and call-tip entries for the Vornel's library (pyvornel.board), the
// parts library of its robot kit (pyskerry.parts) and the MicroPython modules of
// its firmware, each name fully qualified. A documented entry is its head, a line
// feed and documentation lines; a constant is its head alone.
extern const std::array<const char *, 404> VORNEL_APIS;

} // namespace tarn
