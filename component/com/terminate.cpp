// Ostrel.dll's terminate handler. The C++ runtime's default one prints the
// demangled type of an uncaught exception, and with it the whole demangler
// (about 77 KB) is linked into the DLL. No exception leaves the DLL's
// exports, slots or Invoke, so reaching terminate is a fault in the DLL
// itself: end the process at once, as the default handler does after its
// message. Defining the runtime's handler here keeps its own definition (and
// the demangler) out of the link; a second definition would fail the link,
// never pass silently.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
