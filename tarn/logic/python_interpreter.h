#pragma once

#include <QString>

namespace tarn {

// The desktop's Python 3 interpreter, which runs pip and esptool: "python3"
// on the search path (Debian and recent macOS have no "python"), else
// "python". When neither exists the bare name is answered, so that starting
// it fails with the process's own error.
QString python_interpreter();

} // namespace tarn
