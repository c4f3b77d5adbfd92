// HeadlessHost: the machine's host with no window, for tests and tools/tvcrun.
//
// Dialogs answer "cancel", nothing sleeps, messages are recorded, and the
// keyboard rows come from a script: press(row, bit) / release / set_rows, or a
// timed script of key_events that frame_pacing_step() plays frame by frame.
//
// Usage:
//   machine::HeadlessHost host;                 // no settings key: defaults only
//   machine::HeadlessHost host("/tmp/x.ini");   // settings kept in that file
//   machine::set_machine_host(&host);
//   machine_init("/path/to/program");
//   ... host.messages(), host.frames_ended() ...
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Registry.h"
#include "emu/machine/machine_host.h"

namespace machine {

class HeadlessHost : public MachineHost {
 public:
  explicit HeadlessHost(std::optional<std::string> registry_file = std::nullopt);
  ~HeadlessHost() override;

  void status_message(const std::string& text) override;
  void message_box(const std::string& title, const std::string& text, BoxIcon icon) override;
  bool file_dialog(int purpose, std::string& name) override;
  base::Registry* registry() override { return registry_.get(); }
  void frame_pacing_step(uint32_t output_line) override;
  void present_frame() override {}
  uint8_t keyboard_read(int row) override;
  void printer_put_char(uint8_t byte) override { printer_.push_back(static_cast<char>(byte)); }

  // Keyboard script: a key is (row 0-15, bit 0-7); pressed keys read 0.
  void press(int row, int bit);
  void release(int row, int bit);
  // Timed script: at video frame `frame` (counted by frame_pacing_step) row
  // `row` takes `value`.
  struct KeyEvent {
    uint64_t frame;
    int row;
    uint8_t value;
  };
  void set_key_script(std::vector<KeyEvent> events);

  const std::vector<std::string>& messages() const { return messages_; }
  std::string last_message() const { return messages_.empty() ? "" : messages_.back(); }
  const std::vector<std::string>& message_boxes() const { return boxes_; }
  const std::vector<BoxIcon>& message_box_icons() const { return box_icons_; }
  const std::string& printer_output() const { return printer_; }
  uint64_t frames_ended() const { return frames_; }
  uint32_t last_output_line() const { return last_output_line_; }
  // With keep_frames on, every finished frame's frame_buffer is copied, so
  // last_frame() is a whole frame whatever the raster does afterwards.
  void keep_frames(bool on) { keep_frames_ = on; }
  const std::vector<uint8_t>& last_frame() const { return last_frame_; }

 private:
  std::unique_ptr<base::Registry> registry_;
  std::array<uint8_t, 16> rows_;
  std::vector<KeyEvent> script_;
  size_t script_pos_ = 0;
  std::vector<std::string> messages_;
  std::vector<std::string> boxes_;
  std::vector<BoxIcon> box_icons_;
  std::string printer_;
  uint64_t frames_ = 0;
  uint32_t last_output_line_ = 0;
  bool keep_frames_ = false;
  std::vector<uint8_t> last_frame_;
};

}  // namespace machine
