// A session property store for the fuzz targets: it answers every property
// read with the text that the current input set.
#pragma once

#include <span>
#include <string>

#include "automation/automation.h"
#include "tests/support/recording_host.h"

namespace ostrel::fuzz {

struct FuzzSession {
  FuzzSession() {
    automation::setLocaleForTesting("en-US");
    host.add(u"VornSession.PropertyStore").on(u"GetProperty", [this](std::span<automation::Param>) {
      return automation::Value::text(props);
    });
  }
  testing::RecordingHost host;
  std::u16string props;
};

}  // namespace ostrel::fuzz
