// What ostrel-host needs around its calls on each platform: on Linux the
// stand-in host and the component registered in this process; on Windows the
// thread's apartment (the component and the stand-in host are the registered
// Ostrel.dll and OstrelHost.dll).
#pragma once

#include <memory>
#include <string>
#include <vector>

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

// The program's arguments as UTF-8, argv[0] first: on Linux as given; on
// Windows from the wide command line (the narrow one would be in the ANSI
// code page, which cannot hold every path), a lone surrogate written as a
// byte that UTF-8 never holds, so that host::isPathText refuses it.
std::vector<std::string> commandLine(int argc, char** argv);

// What a user can do when a component cannot be created (error 429): for
// the component itself (`component`) or for a host component that the
// component creates. Empty where there is nothing to register.
std::string registrationHint(bool component);

}  // namespace ostrel::app
