// What ostrel-host needs around its calls on each platform: on Linux the
// stand-in host and the component registered in this process; on Windows the
// thread's apartment (the component and the stand-in host are the registered
// Ostrel.dll and OstrelHost.dll).
#pragma once

#include <memory>

namespace ostrel::app {

class Hosting {
 public:
  // Raises automation::Error when something cannot be set up.
  Hosting();
  ~Hosting();
  Hosting(const Hosting&) = delete;
  Hosting& operator=(const Hosting&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Make `name` = `value` part of this process's environment, where the
// stand-in host reads its settings.
void setSetting(const char* name, const std::u16string& value);

}  // namespace ostrel::app
