#include "emu/machine/headless_host.h"

#include <algorithm>

#include "emu/machine/crtc.h"

namespace machine {

HeadlessHost::HeadlessHost(std::optional<std::string> registry_file) {
  rows_.fill(0xFF);
  if (registry_file)
    registry_ = std::make_unique<base::Registry>("Software\\Emulators\\Vextrel", registry_file);
}

HeadlessHost::~HeadlessHost() {
  if (&machine_host() == this) set_machine_host(nullptr);
}

void HeadlessHost::status_message(const std::string& text) { messages_.push_back(text); }

void HeadlessHost::message_box(const std::string& title, const std::string& text, BoxIcon icon) {
  boxes_.push_back(title + ": " + text);
  box_icons_.push_back(icon);
}

bool HeadlessHost::file_dialog(int, std::string&) { return false; }  // always "cancel"

void HeadlessHost::frame_pacing_step(uint32_t output_line) {
  last_output_line_ = output_line;
  ++frames_;
  if (keep_frames_) last_frame_.assign(frame_buffer, frame_buffer + FRAME_BUFFER_SIZE);
  while (script_pos_ < script_.size() && script_[script_pos_].frame <= frames_) {
    rows_[script_[script_pos_].row & 15] = script_[script_pos_].value;
    ++script_pos_;
  }
}

uint8_t HeadlessHost::keyboard_read(int row) { return rows_[row & 15]; }

void HeadlessHost::press(int row, int bit) {
  rows_[row & 15] &= static_cast<uint8_t>(~(1u << (bit & 7)));
}

void HeadlessHost::release(int row, int bit) {
  rows_[row & 15] |= static_cast<uint8_t>(1u << (bit & 7));
}

void HeadlessHost::set_key_script(std::vector<KeyEvent> events) {
  std::stable_sort(events.begin(), events.end(),
                   [](const KeyEvent& a, const KeyEvent& b) { return a.frame < b.frame; });
  script_ = std::move(events);
  script_pos_ = 0;
}

}  // namespace machine
