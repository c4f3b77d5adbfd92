// The snapshot save command, the captures of the "Média snapshot" menu (GIF,
// BMP, PNG, AVI) and the disassembly listing. Everything lands in the data
// folder unless the user chose a file.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Files.h"
#include "emu/host/AviWriter.h"
#include "emu/host/Disassembler.h"
#include "emu/host/GifWriter.h"
#include "emu/host/MainWindow.h"
#include "emu/host/MenuIds.h"
#include "emu/host/StatusBar.h"
#include "emu/machine/audio_record.h"
#include "emu/machine/cpu_state.h"
#include "emu/machine/crtc.h"
#include "emu/machine/machine_bus.h"
#include "emu/machine/memory_map.h"
#include "emu/machine/snapshot.h"
#include "emu/machine/sound.h"

namespace emu::host {

namespace {

std::string withName(const char* format, const std::string& name) {
  std::string text = format;
  text.replace(text.find("%s"), 2, name);
  return text;
}

// The window-grab pictures (Direct3D 9, OpenGL) are 32-bit; the frame-buffer ones 8-bit.
bool grabsWindow(int driver) { return driver == DriverDirect3D9 || driver == DriverOpenGL; }

// A 32-bit bottom-up BMP of the image: the 14-byte file header, the 40-byte
// bitmap header, the pixels.
std::vector<uint8_t> bmpBytes(const QImage& picture) {
  const QImage img = picture.convertToFormat(QImage::Format_RGB32);
  const uint32_t w = static_cast<uint32_t>(img.width()), h = static_cast<uint32_t>(img.height());
  const uint32_t image = w * h * 4;
  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
  out = {'B', 'M'};
  u32(54 + image), u16(0), u16(0), u32(54);
  u32(40), u32(w), u32(h), u16(1), u16(32), u32(0), u32(image), u32(0), u32(0), u32(0), u32(0);
  for (int y = img.height() - 1; y >= 0; --y) {
    const uchar* row = img.constScanLine(y);
    out.insert(out.end(), row, row + w * 4);  // B, G, R, X on a little-endian host
  }
  return out;
}

}  // namespace

void MainWindow::buildCaptureCommands() {
  on(cmd::SnapshotSave, [this](int) { snapshotSave(); });
  on(cmd::Monitor, [this](int) { monitor_toggle(); });
  on(cmd::Disassembly, [this](int) {
    status_message("Saving disassembly...");
    std::string why;
    // The user must not be told of a listing that is not there.
    if (disassembly_save(&why))
      status_message("disasm.txt saved.");
    else
      status_message(machine::not_saved_message("disasm.txt", why));
  });
  on(cmd::GifCapture, [this](int) { gif_capture(); });
  on(cmd::GifCaptureAs, [this](int) { gifCaptureAs(); });
  on(cmd::BmpCapture, [this](int) { bmp_capture(); });
  on(cmd::PngCapture, [this](int) { png_capture(); });
  on(cmd::AviCapture, [this](int) { aviCommand(); });
  if (QAction* a = action(cmd::AviCapture)) a->setCheckable(true);
}

void MainWindow::snapshotSave() {
  std::string name, why;
  if (file_dialog(19, name) && !machine::snapshot_save(name, &why)) saveFailed(name, why);
}

void MainWindow::saveFailed(const std::string& path, const std::string& why) {
  status_message(machine::not_saved_message(base::files::fileNameOf(path), why));
}

bool MainWindow::disassembly_save(std::string* why) {
  const std::string listing = disassembly_listing([](uint16_t a) { return machine::mem_peek(a); });
  // A folder that cannot take the file gets nothing; an older listing stays as it was.
  return base::files::writeFile(base::files::joinPath(options_.dataFolder, "disasm.txt"), listing,
                                why);
}

std::string MainWindow::capture_file_name(const char* ext) const {
  for (int n = 0;; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "vextrel%.4d.%s", n, ext);
    const std::string path = base::files::joinPath(options_.dataFolder, name);
    if (!base::files::exists(path)) return path;
  }
}

std::array<uint8_t, 768> MainWindow::gifColourTable() const {
  std::array<uint8_t, 768> rgb{};
  for (int i = 0; i < 16; ++i) {
    const uint32_t c = ctx_.palette[i];
    rgb[3 * i] = static_cast<uint8_t>(c >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(c >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(c);
  }
  return rgb;
}

const uint8_t* MainWindow::finishedFrame() const {
  // Before the first frame end, or drawn in another line layout: what the buffer holds.
  if (finishedFrame_.empty() || finishedLineExtra_ != machine::frame_line_extra)
    return machine::frame_buffer;
  return finishedFrame_.data();
}

void MainWindow::gif_capture() {
  // Every frame-buffer row twice: under GDI the 576 rows become 1152, under the
  // other drivers the first 288 lines become 576.
  constexpr int W = static_cast<int>(machine::FRAME_WIDTH), H = 576;
  std::vector<uint8_t> doubled(static_cast<size_t>(W) * H * 2);
  const uint8_t* frame = finishedFrame();
  for (int y = 0; y < H; ++y)
    for (int k = 0; k < 2; ++k)
      std::memcpy(&doubled[static_cast<size_t>(2 * y + k) * W], frame + y * W, W);
  const int factor = driver_ == DriverGdi ? 1 : 2;
  const std::string name = capture_file_name("gif");
  const auto rgb = gifColourTable();
  if (gif_write(name, W, 2 * H / factor, doubled.data(), rgb.data()))
    status_message(withName("Kép elmentve: %s", name));
  else
    status_message("Sikertelen képmentés.");
}

void MainWindow::gifCaptureAs() {
  std::string name;
  if (!file_dialog(20, name)) return;
  const int factor = driver_ == DriverGdi ? 1 : 2;
  const auto rgb = gifColourTable();
  std::string why;
  if (gif_write(name, static_cast<int>(machine::FRAME_WIDTH), 576 / factor, finishedFrame(),
                rgb.data(), &why))
    status_message(withName("Kép elmentve: %s", name));
  else
    saveFailed(name, why);
}

void MainWindow::bmp_capture() {
  std::string name;
  if (!file_dialog(23, name)) return;
  // The client area less the status bar: what the screen area shows, drawn
  // from the last finished frame.
  const uint8_t* live = ctx_.frame;
  ctx_.frame = finishedFrame();
  const QImage picture = centralWidget()->grab().toImage();
  ctx_.frame = live;
  std::fprintf(stderr, "%s\n", name.c_str());
  std::string why;
  if (base::files::writeFile(name, bmpBytes(picture), &why))
    status_message(withName("Kép elmentve: %s", name));
  else
    saveFailed(name, why);
}

void MainWindow::png_capture() {
  if (driver_ != DriverDirect3D9 || !screen_) {
    status_message("Csak D3D9 driver-rel implementált funkció.");
    return;
  }
  status_message("Kép mentése folyamatban...");
  const std::string name = capture_file_name("png");
  const QImage picture = screen_->presentedImage();
  // Through a temporary file, as every capture: a failed save leaves no half picture.
  base::files::ReplacementFile out(name);
  bool ok = false;
  if (!out.failed()) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ok = picture.save(&buffer, "PNG") && out.write(bytes.constData(), bytes.size()) && out.commit();
  }
  status_message(ok ? withName("Kép elmentve: %s", name) : "PNG mentése sikertelen.");
}

void MainWindow::aviCommand() {
  if (machine::recording_kind == 2) {
    avi_close();
    return;
  }
  if (machine::recording_kind != 0) return;  // an audio recording runs
  std::string name;
  if (!file_dialog(21, name)) return;
  AviVideoFormat f;
  if (grabsWindow(driver_)) {
    const QSize client = centralWidget()->size();
    f.width = client.width() / 4 * 4;
    f.height = client.height() / 4 * 4;
    f.bitsPerPixel = 32;
    if (f.width <= 0 || f.height <= 0) {
      status_message("AVI: hiba történt.");
      return;
    }
  } else {
    for (int i = 0; i < 16; ++i) {
      const uint32_t c = ctx_.palette[i];
      f.colours[4 * i] = static_cast<uint8_t>(c);
      f.colours[4 * i + 1] = static_cast<uint8_t>(c >> 8);
      f.colours[4 * i + 2] = static_cast<uint8_t>(c >> 16);
    }
  }
  avi_ = std::make_unique<AviWriter>(std::min(aviSizeLimit_, AviWriter::SIZE_LIMIT));
  if (!avi_->open(name, f, settings_.Sound != 0)) {
    avi_.reset();
    message_box(name, "Could not open file stream!", BoxIcon::Warning);
    return;
  }
  aviFrame_.assign(f.imageBytes(), 0);
  aviFramesSinceFirst_ = 0;
  aviPath_ = name;
  machine::recording_kind = 2;
  setFixedSize(size());  // the window grab keeps the size the frames were made for
  setChecked(cmd::AviCapture, true);
  if (QAction* gdi = action(cmd::DriverFirst + DriverGdi)) gdi->setEnabled(false);
  status_message(withName("Streaming video to file: %s...", name));
}

void MainWindow::noteAviFrameTime() {
  // The file declares the frames as long as the machine made them (the
  // standard raster's 312 lines of 200 T-states until two frames tell), so
  // that the sound blocks, 20 ms each, stay in step with the pictures.
  constexpr uint32_t kStandardFrameTstates = 312 * 200;
  const uint64_t now = machine::z80.tstates;
  if (aviFramesSinceFirst_ == 0 || now <= aviFirstFrameAt_) {
    aviFirstFrameAt_ = now;  // the first frame, or a clock set back by a snapshot
    aviFramesSinceFirst_ = 0;
  }
  const uint64_t frameTstates = aviFramesSinceFirst_
                                    ? (now - aviFirstFrameAt_) / aviFramesSinceFirst_
                                    : kStandardFrameTstates;
  ++aviFramesSinceFirst_;
  avi_->setFrameRate(static_cast<uint32_t>(machine::CPU_CLOCK_HZ),
                     static_cast<uint32_t>(std::min<uint64_t>(frameTstates, UINT32_MAX)));
}

void MainWindow::aviAudioBlock(const int16_t* block) {
  // Each block once, as the machine finishes it: a frame is not a block long.
  if (machine::recording_kind == 2 && avi_ && avi_->hasAudio())
    avi_->writeAudio(block, machine::SOUND_BLOCK);
}

void MainWindow::avi_write_frame() {
  if (!avi_ || !avi_->isOpen()) return;
  const AviVideoFormat f = avi_->format();
  uint8_t* out = aviFrame_.data();
  if (f.bitsPerPixel == 8) {
    frameBufferDib(machine::frame_buffer, machine::frame_line_extra == 0, out);
  } else {
    // The frame that has just finished as the window draws it, from its
    // top-left corner, whether or not the display has shown it.
    QImage frame(f.width, f.height, QImage::Format_RGB32);
    frame.fill(Qt::black);
    if (screen_) {
      QPainter p(&frame);
      p.drawImage(0, 0, screen_->frameImage());
    }
    for (int row = 0; row < f.height; ++row)
      std::memcpy(out + static_cast<size_t>(f.height - 1 - row) * f.width * 4,
                  frame.constScanLine(row), static_cast<size_t>(f.width) * 4);
  }
  const uint64_t next = f.imageBytes() + (avi_->hasAudio() ? 2 * machine::SOUND_BLOCK + 8 : 0) + 8;
  if (avi_->full(next)) {
    const uint32_t frames = avi_->framesWritten();
    if (avi_close())
      status_message("Video stream reached its size limit: closed. " + std::to_string(frames) +
                     " frames written.");
    return;
  }
  avi_->writeFrame(out);
  noteAviFrameTime();
  const uint32_t n = avi_->framesWritten();
  if (n % 100 == 0)
    status_message("Streaming video... " + std::to_string(n) +
                   " frames written so far. Alt+I to stop.");
}

bool MainWindow::avi_close() {
  machine::recording_kind = 0;
  setChecked(cmd::AviCapture, false);
  if (QAction* gdi = action(cmd::DriverFirst + DriverGdi)) gdi->setEnabled(true);
  if (!avi_) return true;
  setClientSize(centralWidget()->size(), driver_ == DriverGdi);  // the usual size limits again
  const uint32_t frames = avi_->framesWritten();
  std::string error;
  const bool written = avi_->close(&error);
  avi_.reset();
  // A capture whose file could not be finished must not be reported as written.
  if (written)
    status_message("Video stream closed. " + std::to_string(frames) + " frames written.");
  else
    saveFailed(aviPath_, error);
  return written;
}

}  // namespace emu::host
