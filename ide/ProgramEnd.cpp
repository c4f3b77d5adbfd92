#include "ide/ProgramEnd.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace ide {

void EndProgramWithin(int ms, int status) {
  std::thread([ms, status] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    std::fflush(nullptr);
    std::_Exit(status);
  }).detach();
}

}  // namespace ide
