#include "emu/host/Joysticks.h"

#include <SDL.h>

#include <cstdio>

namespace emu::host {

Joysticks::Joysticks(Keyboard& keyboard) : keyboard_(keyboard) {
  // SDL would turn SIGINT and SIGTERM into quit events that this program never
  // reads; the program handles those signals itself (QuitSignals).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  const int count = sdl_ ? SDL_NumJoysticks() : 0;
  if (count <= 0) std::printf("No joystick driver found.\n");
  int present = 0;
  for (int j = 0; j < 2 && j < count; ++j) {
    sticks_[j] = SDL_JoystickOpen(j);
    JoystickState& state = keyboard_.joystick(j);
    state.present = sticks_[j] != nullptr;
    if (!state.present) {
      std::printf("Couldn't capture joystick #%d.\n", j + 1);
      continue;
    }
    // SDL axes run from -32768 to 32767: moved to 0-65535.
    joystick_calibrate(state, 0, 65535, 0, 65535);
    ++present;
  }
  std::printf("Number of joysticks found: %i\n", present);
  if (present == 0) std::printf("No joysticks are plugged.\n");
}

Joysticks::~Joysticks() {
  for (auto* s : sticks_)
    if (s) SDL_JoystickClose(s);
  if (sdl_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void Joysticks::poll() {
  if (!sticks_[0] && !sticks_[1]) return;
  SDL_JoystickUpdate();
  for (int j = 0; j < 2; ++j) {
    if (!sticks_[j] || !SDL_JoystickGetAttached(sticks_[j])) continue;
    const uint32_t x = static_cast<uint32_t>(SDL_JoystickGetAxis(sticks_[j], 0) + 32768);
    const uint32_t y = static_cast<uint32_t>(SDL_JoystickGetAxis(sticks_[j], 1) + 32768);
    joystick_update(keyboard_.joystick(j), x, y, SDL_JoystickGetButton(sticks_[j], 0) != 0);
  }
}

}  // namespace emu::host
