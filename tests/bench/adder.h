// A C++ interface whose implementation the benchmark's own translation unit
// cannot see, so that a call through it stays a real virtual call.
#pragma once

#include <cstdint>
#include <memory>

namespace ostrel::bench {

class Adder {
 public:
  virtual ~Adder() = default;
  virtual std::int32_t add(std::int32_t a, std::int32_t b) = 0;
};

std::unique_ptr<Adder> makeAdder();

}  // namespace ostrel::bench
