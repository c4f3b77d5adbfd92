// The CRT controller and the video raster.
//
// The CRTC register file (CrtcState, also the snapshot's layout) is written
// through ports 70h-7Fh. The raster advances by character clocks (two CPU
// T-states each) after every instruction and renders video RAM into
// frame_buffer: one byte per pixel holding a colour code (bit 0 blue, bit 1
// red, bit 2 green, bit 3 bright), 640 pixels a line. When the CRTC's vertical
// sync ends a frame, video_frame_end() hands it to the host.
//
// Usage:
//   crtc_write(0, 99);                 // R0 = horizontal total
//   video_raster_step(clocks);         // the frame loop does this
//   const uint8_t* line = frame_buffer + video_line_offset(y);
// Output line L starts at field_offset + L * (640 + frame_line_extra).
#pragma once

#include <cstddef>
#include <cstdint>

namespace machine {

struct CrtcState {
  uint32_t horizontal_total;      // R0
  uint32_t horizontal_displayed;  // R1
  uint32_t hsync_position;        // R2 + 1
  uint32_t hsync_width;           // R3 & 0Fh
  uint32_t vertical_displayed;    // R6 & 7Fh
  uint32_t vsync_row;             // (R7 & 7Fh) + 1
  uint32_t interlace;             // FFFFFFFFh when R8 bit 0
  uint32_t vertical_total;        // (R4 & 7Fh) + 1
  uint32_t vertical_adjust;       // R5 & 1Fh
  uint32_t max_scan_line;         // R9 & 1Fh
  uint32_t cursor_off;            // R10 & 60h != 0
  uint32_t cursor_start;          // R10 & 1Fh
  uint32_t cursor_end;            // R11 & 1Fh
  uint32_t start_address;         // R12/R13
  uint32_t cursor_address;        // R14/R15
  uint32_t total_lines;
  uint32_t displayed_lines;
  uint32_t vsync_line;
  uint8_t registers[32];  // the last raw value written to each register
  uint32_t selected;
};
static_assert(sizeof(CrtcState) == 108);
static_assert(offsetof(CrtcState, registers) == 72 && offsetof(CrtcState, selected) == 104);

struct RasterState {
  uint32_t char_counter;
  uint32_t scan_line;
  uint32_t row_counter;
  uint32_t adjust_counter;
  uint32_t fetch_address;
  uint32_t row_start_address;
  uint32_t hsync_counter;
  uint32_t vsync_counter;
  uint32_t sync_flags;   // bit 0 vertical, bit 1 horizontal sync
  uint32_t display_off;  // bit 0 below the displayed rows, bit 1 right of the displayed characters
  uint32_t output_line;  // FFFFFFFFh after a frame end
  uint8_t* write_position;
  uint32_t field_parity;  // 0 or FFFFFFFFh
  uint32_t last_interlace;
};

inline constexpr size_t FRAME_WIDTH = 640;
inline constexpr size_t FRAME_BUFFER_SIZE = 737280;  // 1152 rows of 640

extern CrtcState crtc;
extern RasterState raster;
extern uint8_t frame_buffer[FRAME_BUFFER_SIZE];
// 640: every output line is followed by an in-between row (the 640x576 layout);
// 0: the lines follow each other (640x288). Set by the video driver.
extern uint32_t frame_line_extra;

// The video registers the raster reads (set by ports 00h, 06h, 60h-6Fh).
extern uint8_t border_colour;
extern uint8_t palette_registers[4];
extern uint8_t video_mode;  // 0 two colours, 1 four, 2 and 3 sixteen

// A colour code held in a byte's even bits 0, 2, 4, 6 (the palette registers, the right pixel
// of a sixteen-colour byte) or in its odd bits 1, 3, 5, 7 (the border, the left pixel).
inline uint8_t colour_of_even_bits(uint8_t v) {
  return static_cast<uint8_t>((v & 1) | ((v >> 2) & 1) << 1 | ((v >> 4) & 1) << 2 |
                              ((v >> 6) & 1) << 3);
}
inline uint8_t colour_of_odd_bits(uint8_t v) {
  return colour_of_even_bits(static_cast<uint8_t>(v >> 1));
}

void crtc_write(int reg, uint8_t value);
uint8_t crtc_read(int reg);
void video_raster_step(uint32_t clocks);

// The frame loop defers the raster: each instruction's T-states are added to
// raster_pending (the raster runs one clock per two of them, so its lowest bit
// is the T-state left over), and the raster only runs once the clocks in it
// pass the clocks in which it can neither raise the video interrupt nor end a
// frame (raster_quiet holds that as T-states: twice the clocks, plus one).
// So interrupts and frame ends fall after the same instruction as when the
// raster ran after every one. Whatever changes what the raster reads (video
// ports, writes to the displayed page, trap handlers) catches up first and
// calls video_raster_recheck() after a change to the CRTC or video registers.
extern uint32_t raster_pending;
extern uint32_t raster_quiet;
void video_raster_flush();
inline void video_raster_advance(uint32_t tstates) {
  raster_pending += tstates;
  if (raster_pending > raster_quiet) video_raster_flush();
}
inline void video_raster_catch_up() {
  if (raster_pending > 1) video_raster_flush();
}
inline void video_raster_recheck() { raster_quiet = 1; }
// Catches up without working out the quiet clocks after: for a caller that
// calls video_raster_recheck() next.
void video_raster_run_pending();
// A write at `offset` in the displayed page: the raster catches up only when
// one of the pending clocks fetches that byte (they stay on the current line,
// at the character addresses after fetch_address).
inline void video_raster_written(uint32_t offset) {
  if (((offset >> 6) & 3) != (raster.scan_line & 3)) return;
  const uint32_t address = (offset & 0x3F) | ((offset >> 8) & 0x3F) << 6;
  if (((address - raster.fetch_address - 1) & 0xFFF) < (raster_pending >> 1)) video_raster_flush();
}
void video_frame_end();
// Draws one whole frame of what video RAM and the CRTC hold now into
// frame_buffer, without running the machine: the raster, the interrupt
// requests and the frame count are as before. For a picture that must show
// at once (a snapshot loaded while paused).
void video_render_still();
void frame_buffer_clear();
// Program-start state of the CRTC, the video registers and the raster.
void video_reset_all();
// Byte offset of output line `line` of the frame the raster last finished.
size_t video_line_offset(uint32_t line);

}  // namespace machine
