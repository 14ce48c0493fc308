#pragma once

namespace tarn {

// The entry point: start-up, the event loop, and the process's exit.
int run(int argc, char *argv[]);

} // namespace tarn
