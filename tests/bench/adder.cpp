/*
 * Defines the one adder behind the interface and hands it out through a factory function.
 */
#include "tests/bench/adder.h"

namespace ostrel::bench {

namespace {

class PlainAdder final : public Adder {
 public:
  std::int32_t add(std::int32_t a, std::int32_t b) override { return a + b; }
};

}  // namespace

std::unique_ptr<Adder> makeAdder() { return std::make_unique<PlainAdder>(); }

}  // namespace ostrel::bench
