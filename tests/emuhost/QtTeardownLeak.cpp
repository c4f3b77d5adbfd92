// Preloaded into the emulator by its end-to-end test: a stand-in for a
// library that lets go of memory while Qt tears down. The QApplication's
// destructor is taken over; before it runs the real one it makes blocks that
// nothing refers to, which a leak check made after Qt's teardown began would
// report. A program that checks before that point reports nothing.
#include <dlfcn.h>

#include <cstdlib>

namespace {

using Destructor = void (*)(void*);

// Where each block is held for a moment, so that the compiler keeps the calls.
void* volatile lastBlock = nullptr;

[[gnu::noinline]] void dropBlocks() {
  for (int i = 0; i < 16; ++i) {
    lastBlock = std::malloc(48 + 16 * i);
    lastBlock = nullptr;
  }
}

}  // namespace

// QApplication::~QApplication(), the complete-object destructor main calls.
extern "C" void _ZN12QApplicationD1Ev(void* self) {
  static const auto real = reinterpret_cast<Destructor>(dlsym(RTLD_NEXT, "_ZN12QApplicationD1Ev"));
  dropBlocks();
  real(self);
}
