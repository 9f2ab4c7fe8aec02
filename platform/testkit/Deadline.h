// How long a test waits for something that must happen before it calls itself hung.
#pragma once

#include <chrono>

namespace lumetra::test {

// Only a hung test meets this deadline: a loaded machine running the sanitizers may be twenty
// times slower than a quiet one, and CTest still ends a hung test after its 600 s.
inline constexpr int kHungAfterMs = 120000;
inline constexpr std::chrono::milliseconds kHungAfter{kHungAfterMs};

}  // namespace lumetra::test
