// Up to two joysticks through SDL2, read into the keyboard's joystick rows.
#pragma once

#include "emu/host/Keyboard.h"

struct _SDL_Joystick;

namespace emu::host {

class Joysticks {
 public:
  // Opens the joysticks and calibrates their dead zones (messages on the
  // standard output as the joystick set-up reports them).
  explicit Joysticks(Keyboard& keyboard);
  ~Joysticks();
  // Reads positions and buttons; a failed read keeps the previous state.
  void poll();

 private:
  Keyboard& keyboard_;
  _SDL_Joystick* sticks_[2] = {nullptr, nullptr};
  bool sdl_ = false;
};

}  // namespace emu::host
