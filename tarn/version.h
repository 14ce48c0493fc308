#pragma once

namespace tarn {

// The editor this edition is based on, and the edition itself.
inline constexpr char BASE_VERSION[] = "1.1.0.alpha.2";
inline constexpr char EDITION_VERSION[] = "1.0.2";

} // namespace tarn
