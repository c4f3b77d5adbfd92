#include "emu/machine/crtc.h"

#include <algorithm>
#include <cstring>

#include "emu/machine/event_queue.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/machine_host.h"
#include "emu/machine/machine_settings.h"
#include "emu/machine/memory_map.h"

namespace machine {

CrtcState crtc;
RasterState raster;
uint8_t frame_buffer[FRAME_BUFFER_SIZE];
uint32_t frame_line_extra = 0;
uint8_t border_colour = 0;
uint8_t palette_registers[4];
uint8_t video_mode = 0;
uint32_t raster_pending = 0;
uint32_t raster_quiet = 1;

namespace {

constexpr uint32_t FRAME_END_LINE = 360;
constexpr uint32_t VSYNC_MIN_LINES = 264;
constexpr size_t BLANK_LIMIT = 288 * FRAME_WIDTH;
constexpr uint32_t SHORT_FLUSH = 32;

// The eight pixels of every video byte in the current mode and palette, built
// again whenever a palette register or the mode changes.
uint64_t pixel_table[256];
uint8_t table_palette[4];
uint8_t table_mode = 0xFF;

uint64_t eight(uint8_t code) { return 0x0101010101010101ull * code; }

// Where in the displayed video page the raster fetches the byte of character address f on
// scan line `scan_line`.
uint32_t video_byte_offset(uint32_t f, uint32_t scan_line) {
  return (f & 0x3F) | (scan_line & 3) << 6 | (f & 0xFC0) << 2;
}

void build_pixel_table() {
  for (int b = 0; b < 256; ++b) {
    uint8_t px[8];
    switch (video_mode) {
      case 0:
        for (int k = 0; k < 8; ++k) px[k] = palette_registers[(b >> (7 - k)) & 1];
        break;
      case 1:
        for (int k = 0; k < 4; ++k)
          px[2 * k] = px[2 * k + 1] =
              palette_registers[((b >> (7 - k)) & 1) | (((b >> (3 - k)) & 1) << 1)];
        break;
      default: {
        const uint8_t left = colour_of_odd_bits(static_cast<uint8_t>(b));
        const uint8_t right = colour_of_even_bits(static_cast<uint8_t>(b));
        for (int k = 0; k < 4; ++k) px[k] = left, px[4 + k] = right;
      }
    }
    std::memcpy(&pixel_table[b], px, 8);
  }
  std::memcpy(table_palette, palette_registers, 4);
  table_mode = video_mode;
}

void recompute_lines() {
  crtc.total_lines = crtc.vertical_total * (crtc.max_scan_line + 1) + crtc.vertical_adjust;
  crtc.displayed_lines = crtc.vertical_displayed * (crtc.max_scan_line + 1);
  crtc.vsync_line = crtc.vsync_row * (crtc.max_scan_line + 1);
}

void end_of_frame(uint32_t field_offset) {
  raster.write_position = frame_buffer + field_offset;
  video_frame_end();
  raster.output_line = 0xFFFFFFFFu;
  raster.adjust_counter = 0;
}

// How many of the next clocks stay on the current line and are neither the
// cursor's clock nor close to the end of the frame buffer: 0 at the line end.
// The display end and the horizontal sync fall inside such a run.
uint32_t line_clocks(uint32_t clocks, const uint8_t* end) {
  const RasterState& r = raster;
  if (r.char_counter == crtc.horizontal_total) return 0;
  uint32_t n = std::min(clocks, (crtc.horizontal_total - r.char_counter) & 0xFF);
  if (r.scan_line == crtc.cursor_start && !crtc.cursor_off && !r.display_off)
    n = std::min(n, (crtc.cursor_address - r.fetch_address) & 0x3FFF);
  // A new output line only moves the write position back to where a whole line fits.
  const size_t room = static_cast<size_t>(end - r.write_position) / 8;
  return static_cast<uint32_t>(std::min<size_t>(n, room ? room - 1 : 0));
}

// Stores `n` copies of eight pixels. The spans are short (a border or a sync of
// a few dozen characters), where a loop of stores beats memset's start-up;
// the empty asm keeps the compiler from turning the loop back into memset.
uint8_t* fill_characters(uint8_t* out, uint64_t px, size_t n) {
  asm("" : "+r"(px));
  if (n < 2) {
    if (n) std::memcpy(out, &px, 8);
    return out + 8 * n;
  }
  // Sixteen bytes a store; an odd count's last store overlaps the one before.
  const uint64_t two[2] = {px, px};
  uint8_t* const last = out + 8 * n - 16;
  for (; out < last; out += 16) std::memcpy(out, two, 16);
  std::memcpy(last, two, 16);
  return last + 16;
}

// Draws the characters of `n` clocks in the current sync and display state,
// fetched from the character addresses after `first`.
[[gnu::always_inline]] inline uint8_t* draw_characters(uint8_t* out, uint32_t first, uint32_t n,
                                                       uint64_t border) {
  const RasterState& r = raster;
  if (r.sync_flags) {
    uint8_t* const limit = frame_buffer + BLANK_LIMIT;
    if (out >= limit) return out;
    const size_t room = static_cast<size_t>(limit - out);
    if (size_t{8} * n <= room) return fill_characters(out, 0, n);
    std::memset(out, 0, room);
    return limit;
  }
  // Every byte of the border's eight pixels holds the same colour code.
  if (r.display_off) return fill_characters(out, border, n);
  const uint8_t* page = page_map.display_page;
  const uint32_t scan_line = r.scan_line;
  // Within a run of 64 character addresses the fetched bytes lie side by side.
  for (uint32_t f = (first + 1) & 0x3FFF; n > 0;) {
    const uint32_t run = std::min(n, 64 - (f & 0x3F));
    const uint8_t* src = page + video_byte_offset(f, scan_line);
#pragma GCC unroll 4
    for (uint32_t i = 0; i < run; ++i, out += 8) std::memcpy(out, &pixel_table[src[i]], 8);
    n -= run;
    f = (f + run) & 0x3FFF;
  }
  return out;
}

// The horizontal sync's 17th clock: the next output line begins.
void output_line_start(uint32_t field_offset, size_t line_stride) {
  RasterState& r = raster;
  r.hsync_counter = 0;
  if (++r.output_line >= FRAME_END_LINE) {
    end_of_frame(field_offset);
    return;
  }
  r.write_position = frame_buffer + field_offset + r.output_line * line_stride;
  // Interlace without double scan: this field's frame must not show
  // the other field's old rows.
  if (!machine_settings.double_scan && crtc.interlace && frame_line_extra) {
    uint8_t* other = field_offset ? r.write_position - FRAME_WIDTH : r.write_position + FRAME_WIDTH;
    std::memset(other, 0, FRAME_WIDTH);
  }
}

// Runs `n` clocks that line_clocks allows. Each pass takes one clock where the
// display end or the horizontal sync may change the state, then the plain
// clocks after it up to the next such clock, and draws them all at once.
void run_line_clocks(uint32_t n, uint64_t border, uint32_t field_offset, size_t line_stride) {
  RasterState& r = raster;
  const uint32_t displayed = crtc.horizontal_displayed;
  const uint32_t hsync_position = crtc.hsync_position;
  const uint32_t hsync_width = crtc.hsync_width;
  uint32_t counter = r.char_counter;
  uint32_t fetch = r.fetch_address;
  uint32_t h = r.hsync_counter;
  uint8_t* out = r.write_position;
  while (n) {
    const uint32_t c = (counter + 1) & 0xFF;
    if (c == displayed) {
      r.display_off |= 2;
      if (r.scan_line == crtc.max_scan_line) r.row_start_address = (fetch + 1) & 0x3FFF;
    }
    if (c == hsync_position) {
      r.sync_flags |= 2;
      if (!h) h = 1;
    } else if (h) {
      ++h;
      if (h == hsync_width + 1) r.sync_flags &= ~2u;
      if (h == 17) {
        r.char_counter = c;
        r.fetch_address = (fetch + 1) & 0x3FFF;
        r.write_position = out;
        output_line_start(field_offset, line_stride);
        h = 0;
        out = r.write_position;
      }
    }
    // The plain clocks after it: the counter goes up by one a clock, and
    // matters at the sync width and at 17.
    uint32_t plain = (displayed - c - 1) & 0xFF;
    if (hsync_position <= 0xFF) plain = std::min(plain, (hsync_position - c - 1) & 0xFF);
    if (h) {
      plain = std::min(plain, 16 - h);
      if (hsync_width >= h) plain = std::min(plain, hsync_width - h);
    }
    const uint32_t k = std::min(plain + 1, n);
    if (h) h += k - 1;
    out = draw_characters(out, fetch, k, border);
    counter = (c + k - 1) & 0xFF;
    fetch = (fetch + k) & 0x3FFF;
    n -= k;
  }
  r.char_counter = counter;
  r.fetch_address = fetch;
  r.hsync_counter = h;
  r.write_position = out;
}

// How many of the next clocks are plain: no line end, no display end, no
// start or end of the horizontal sync or output line, no cursor, and no end
// of the frame buffer. None while the raster stands still.
uint32_t plain_clocks(const uint8_t* end) {
  const RasterState& r = raster;
  if (crtc.horizontal_total == 0 || r.char_counter == crtc.horizontal_total) return 0;
  uint32_t n = (crtc.horizontal_total - r.char_counter) & 0xFF;
  if (const uint32_t h = r.hsync_counter) {
    n = std::min(n, 16 - h);
    if (crtc.hsync_width >= h) n = std::min(n, crtc.hsync_width - h);
  }
  n = std::min(n, (crtc.horizontal_displayed - r.char_counter - 1) & 0xFF);
  if (crtc.hsync_position <= 0xFF)
    n = std::min(n, (crtc.hsync_position - r.char_counter - 1) & 0xFF);
  if (r.scan_line == crtc.cursor_start && !crtc.cursor_off && !r.display_off)
    n = std::min(n, (crtc.cursor_address - r.fetch_address) & 0x3FFF);
  if (r.sync_flags == 0) {
    const size_t room = static_cast<size_t>(end - r.write_position) / 8;
    n = static_cast<uint32_t>(std::min<size_t>(n, room ? room - 1 : 0));
  }
  return n;
}

void pixel_table_check() {
  if (table_mode != video_mode || std::memcmp(table_palette, palette_registers, 4) != 0)
    build_pixel_table();
}

// Runs `n` clocks that plain_clocks allows.
void run_plain_clocks(uint32_t n) {
  pixel_table_check();
  RasterState& r = raster;
  const uint32_t first = r.fetch_address;
  r.write_position = draw_characters(r.write_position, first, n, eight(border_colour));
  r.char_counter = (r.char_counter + n) & 0xFF;
  r.fetch_address = (first + n) & 0x3FFF;
  if (r.hsync_counter) r.hsync_counter += n;
}

// How many of the next clocks surely neither raise the video interrupt nor end
// a frame: none reaches the end of the line (where the vertical sync can end
// a frame), the cursor address on its line, or the end of the frame buffer,
// and no output line can pass the last one.
uint32_t quiet_clocks() {
  const RasterState& r = raster;
  if (crtc.horizontal_total == 0) return 0xFFFFFFFFu;  // the raster stands still
  if (r.output_line + 1 >= FRAME_END_LINE && r.output_line != 0xFFFFFFFFu) return 0;
  uint32_t n = (crtc.horizontal_total - r.char_counter) & 0xFF;
  if (!crtc.cursor_off && r.scan_line == crtc.cursor_start && !r.display_off)
    n = std::min(n, (crtc.cursor_address - r.fetch_address) & 0x3FFF);
  const uint8_t* end = frame_buffer + FRAME_BUFFER_SIZE;
  if (r.write_position >= end) return 0;
  const size_t room = static_cast<size_t>(end - r.write_position) / 8;
  return static_cast<uint32_t>(std::min<size_t>(n, room ? room - 1 : 0));
}

}  // namespace

namespace {

void run_pending_clocks() {
  const uint32_t clocks = raster_pending >> 1;
  raster_pending &= 1;
  // A few clocks (the debugger's hook has the raster catch up after every
  // instruction) are mostly all plain: then they need no search for events.
  if (clocks <= SHORT_FLUSH && clocks <= plain_clocks(frame_buffer + FRAME_BUFFER_SIZE))
    run_plain_clocks(clocks);
  else
    video_raster_step(clocks);
}

}  // namespace

void video_raster_flush() {
  run_pending_clocks();
  const uint32_t quiet = quiet_clocks();
  raster_quiet = quiet < 0x7FFFFFFFu ? 2 * quiet + 1 : 0xFFFFFFFFu;
}

void video_raster_run_pending() {
  if (raster_pending > 1) run_pending_clocks();
}

void crtc_write(int reg, uint8_t v) {
  reg &= 31;
  crtc.registers[reg] = v;
  switch (reg) {
    case 0:
      crtc.horizontal_total = v;
      break;
    case 1:
      crtc.horizontal_displayed = v;
      break;
    case 2:
      crtc.hsync_position = v + 1u;
      break;
    case 3:
      crtc.hsync_width = v & 0x0F;
      break;
    case 4:
      crtc.vertical_total = (v & 0x7Fu) + 1;
      break;
    case 5:
      crtc.vertical_adjust = v & 0x1F;
      break;
    case 6:
      crtc.vertical_displayed = v & 0x7F;
      break;
    case 7:
      crtc.vsync_row = (v & 0x7Fu) + 1;
      break;
    case 8:
      crtc.interlace = (v & 1) ? 0xFFFFFFFFu : 0;
      break;
    case 9:
      crtc.max_scan_line = v & 0x1F;
      break;
    case 10:
      crtc.cursor_off = (v & 0x60) ? 1 : 0;
      crtc.cursor_start = v & 0x1F;
      irq_update();
      break;
    case 11:
      crtc.cursor_end = v & 0x1F;
      break;
    case 12:
      crtc.start_address = (crtc.start_address & 0xFF) | (v & 0x3Fu) << 8;
      break;
    case 13:
      crtc.start_address = (crtc.start_address & 0x3F00) | v;
      break;
    case 14:
      crtc.cursor_address = (crtc.cursor_address & 0xFF) | (v & 0x3Fu) << 8;
      break;
    case 15:
      crtc.cursor_address = (crtc.cursor_address & 0x3F00) | v;
      break;
    default:
      break;
  }
  if (reg >= 4 && reg <= 9 && reg != 8) recompute_lines();
}

uint8_t crtc_read(int reg) {
  switch (reg & 31) {
    case 12:
      return crtc.registers[12] & 0x3F;
    case 14:
      return crtc.registers[14];
    case 15:
      return crtc.registers[15];
    default:
      return 0;
  }
}

void video_raster_step(uint32_t clocks) {
  if (crtc.horizontal_total == 0 || clocks == 0) return;
  pixel_table_check();
  RasterState& r = raster;
  const uint32_t field_offset = crtc.interlace & r.field_parity & frame_line_extra;
  const size_t line_stride = FRAME_WIDTH + frame_line_extra;
  uint8_t* const end = frame_buffer + FRAME_BUFFER_SIZE;
  const uint64_t border = eight(border_colour);

  while (clocks) {
    // Most clocks stay on the line: run those in bulk up to the line end.
    if (const uint32_t n = line_clocks(clocks, end); n > 0) {
      run_line_clocks(n, border, field_offset, line_stride);
      clocks -= n;
      continue;
    }
    --clocks;
    // The cursor signal is the machine's video interrupt; no cursor is drawn.
    if (r.fetch_address == crtc.cursor_address && r.scan_line == crtc.cursor_start &&
        !crtc.cursor_off && !r.display_off) {
      irq_state.video_request |= 0x10;
      irq_update();
    }

    if (r.char_counter == crtc.horizontal_total) {
      if (r.scan_line == crtc.max_scan_line) {
        r.scan_line = 0;
        r.row_counter = (r.row_counter + 1) & 0x7F;
        if (r.row_counter == crtc.vertical_displayed) r.display_off |= 1;
      } else {
        r.scan_line = (r.scan_line + 1) & 0x1F;
      }
      r.display_off &= ~2u;
      r.char_counter = 0;
      if (r.row_counter >= crtc.vertical_total) {
        if (r.adjust_counter == crtc.vertical_adjust) {
          r.scan_line = r.row_counter = r.adjust_counter = 0;
          r.display_off &= ~1u;
          r.row_start_address = r.fetch_address = crtc.start_address;
        } else {
          r.adjust_counter = (r.adjust_counter + 1) & 0x1F;
        }
      } else {
        r.fetch_address = r.row_start_address;
      }
      if (r.row_counter == crtc.vsync_row) {
        r.sync_flags |= 1;
        if (!r.vsync_counter) r.vsync_counter = 1;
      }
      if (r.vsync_counter && ++r.vsync_counter == 26) {
        r.vsync_counter = 0;
        r.sync_flags &= ~1u;
        if (r.output_line > VSYNC_MIN_LINES) end_of_frame(field_offset);
      }
    } else {
      r.fetch_address = (r.fetch_address + 1) & 0x3FFF;
      r.char_counter = (r.char_counter + 1) & 0xFF;
    }

    if (r.char_counter == crtc.horizontal_displayed) {
      r.display_off |= 2;
      if (r.scan_line == crtc.max_scan_line) r.row_start_address = r.fetch_address;
    }

    // A new output line begins 16 clocks after the horizontal sync starts.
    if (r.char_counter == crtc.hsync_position) {
      r.sync_flags |= 2;
      if (!r.hsync_counter) r.hsync_counter = 1;
    } else if (r.hsync_counter) {
      ++r.hsync_counter;
      if (r.hsync_counter == crtc.hsync_width + 1) r.sync_flags &= ~2u;
      if (r.hsync_counter == 17) output_line_start(field_offset, line_stride);
    }

    if (r.sync_flags == 0) {
      const uint64_t px =
          r.display_off
              ? border
              : pixel_table[page_map.display_page[video_byte_offset(r.fetch_address, r.scan_line)]];
      std::memcpy(r.write_position, &px, 8);
      r.write_position += 8;
      if (r.write_position >= end) end_of_frame(0);
    } else if (r.write_position < frame_buffer + BLANK_LIMIT) {
      std::memset(r.write_position, 0, 8);
      r.write_position += 8;
    }
  }
}

namespace {
// While a still picture is drawn: the frame ends it meets, and nothing else.
bool drawing_still = false;
int still_frame_ends = 0;

void double_scan_lines() {
  for (size_t k = 0; k < 576; ++k)
    std::memcpy(frame_buffer + 1280 * k + 640, frame_buffer + 1280 * k, 640);
}
}  // namespace

void video_render_still() {
  if (crtc.horizontal_total == 0) return;  // no picture without a programmed CRTC
  video_raster_catch_up();
  const RasterState raster_kept = raster;
  const IrqState irq_kept = irq_state;
  const uint32_t int_line_kept = z80.int_line;
  drawing_still = true;
  still_frame_ends = 0;
  // Up to the first frame end the raster finds its place; the frame after it
  // is drawn whole. Bounded: a CRTC programmed with no frame end stops here.
  const uint32_t line = crtc.horizontal_total + 1;
  for (uint32_t clocks = 0; still_frame_ends < 2 && clocks < 4 * 128 * 32 * line; clocks += line)
    video_raster_step(line);
  drawing_still = false;
  if (frame_line_extra && machine_settings.double_scan && !crtc.interlace) double_scan_lines();
  raster = raster_kept;
  irq_state = irq_kept;
  z80.int_line = int_line_kept;
  video_raster_recheck();
}

void video_frame_end() {
  if (drawing_still) {
    ++still_frame_ends;
    return;
  }
  RasterState& r = raster;
  const uint32_t line = r.output_line;
  r.field_parity = ~r.field_parity;
  if (crtc.interlace != r.last_interlace) {
    if (crtc.interlace == 0) frame_buffer_clear();
    r.last_interlace = crtc.interlace;
  } else if (frame_line_extra && machine_settings.double_scan && !crtc.interlace) {
    double_scan_lines();
  }
  machine_host().frame_pacing_step(line);
}

void frame_buffer_clear() { std::memset(frame_buffer, 0, sizeof frame_buffer); }

void video_reset_all() {
  crtc = CrtcState{};
  raster = RasterState{};
  raster.write_position = frame_buffer;
  raster.display_off = 1;
  border_colour = 0;
  std::memset(palette_registers, 0, sizeof palette_registers);
  video_mode = 0;
  table_mode = 0xFF;
  raster_pending = 0;
  raster_quiet = 1;
}

size_t video_line_offset(uint32_t line) {
  // The finished frame's field: the parity was toggled at its end.
  const uint32_t field_offset = crtc.interlace & ~raster.field_parity & frame_line_extra;
  return field_offset + line * (FRAME_WIDTH + frame_line_extra);
}

}  // namespace machine
