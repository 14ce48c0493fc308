#pragma once

#include "modes/api/api_entry.h"

#include <array>

namespace tarn {

// Completion and call-tip entries for the Vornel's library (pyvornel.board), the
// parts library of its robot kit (pyskerry.parts) and the MicroPython modules of
// its firmware, each name fully qualified. A constant has no documentation.
extern const std::array<ApiEntry, 404> VORNEL_APIS;

} // namespace tarn
