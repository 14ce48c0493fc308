// The controller's Check and Tidy commands.

#include "logic/editor.h"

namespace tarn {

void Editor::check_code() {}

void Editor::tidy_code() {}

} // namespace tarn
