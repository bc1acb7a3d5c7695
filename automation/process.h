// The operating system's view of the calling process.
#pragma once

#include <cstdint>

namespace ostrel::automation {

// The calling process's ID, as a signed 32-bit integer.
std::int32_t currentProcessId() noexcept;

}  // namespace ostrel::automation
