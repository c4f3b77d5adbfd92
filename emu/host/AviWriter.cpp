#include "emu/host/AviWriter.h"

#include <cstring>

namespace emu::host {

namespace {

// Little-endian building blocks of the headers.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& u16(uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  Bytes& cc(const char* id) { return raw(reinterpret_cast<const uint8_t*>(id), 4); }
  // Grown first, then copied into: GCC 12 at -O3 takes an insert of the range
  // into a vector that may be empty for an overflow.
  Bytes& raw(const uint8_t* p, size_t n) {
    const size_t at = b.size();
    b.resize(at + n);
    if (n > 0) std::memcpy(b.data() + at, p, n);
    return *this;
  }
  Bytes& add(const Bytes& o) { return raw(o.b.data(), o.b.size()); }
  // A chunk: id, size, data (padded to an even size).
  Bytes& chunk(const char* id, const Bytes& data) {
    cc(id).u32(static_cast<uint32_t>(data.b.size())).add(data);
    if (data.b.size() & 1) b.push_back(0);
    return *this;
  }
  Bytes& list(const char* type, const Bytes& data) {
    return cc("LIST").u32(static_cast<uint32_t>(data.b.size() + 4)).cc(type).add(data);
  }
};

// The subject subchunk of the closing "INFO" list: the whole text and its end zero.
Bytes infoList() {
  static const char subject[] = "Created with Vextrel";
  Bytes text;
  text.raw(reinterpret_cast<const uint8_t*>(subject), sizeof subject);
  Bytes info;
  info.chunk("ISBJ", text);
  return info;
}

constexpr uint32_t AVIF_HASINDEX = 0x10;
constexpr uint32_t AVIIF_KEYFRAME = 0x10;

}  // namespace

void frameBufferDib(const uint8_t* frame, bool lines288, uint8_t* out) {
  constexpr int W = 640, H = 576;
  for (int row = 0; row < H; ++row)
    std::memcpy(out + static_cast<size_t>(H - 1 - row) * W,
                frame + static_cast<size_t>(lines288 ? row / 2 : row) * W, W);
}

AviWriter::~AviWriter() {
  if (file_) file_->discard();
}

bool AviWriter::open(const std::string& path, const AviVideoFormat& format, bool audio) {
  if (file_) close();
  file_ = std::make_unique<base::files::ReplacementFile>(path);
  if (file_->failed()) {
    file_.reset();
    return false;
  }
  // Whole frames per write call: a frame is a third of a megabyte.
  std::setvbuf(file_->stream(), nullptr, _IOFBF, 1 << 20);
  format_ = format;
  audio_ = audio;
  frames_ = 0, audioBytes_ = 0, audioChunks_ = 0, moviBytes_ = 4;
  index_.clear();
  writeHeaders();  // with counts 0 now; written again at close
  moviStart_ = std::ftell(file_->stream()) - 4;
  // Position 0 stays empty: the first picture is frame 1.
  chunk("00db", nullptr, 0);
  return !file_->failed();
}

void AviWriter::writeHeaders() {
  const uint32_t image = format_.imageBytes();
  const uint32_t totalFrames = frames_ + 1;
  Bytes avih;
  const uint64_t videoBytesPerSecond = uint64_t(image) * rate_ / scale_;
  avih.u32(static_cast<uint32_t>(1000000ull * scale_ / rate_))
      .u32(static_cast<uint32_t>(videoBytesPerSecond + (audio_ ? AUDIO_RATE * 2 : 0)))
      .u32(0)
      .u32(AVIF_HASINDEX)
      .u32(totalFrames)
      .u32(0)
      .u32(audio_ ? 2 : 1)
      .u32(image)
      .u32(static_cast<uint32_t>(format_.width))
      .u32(static_cast<uint32_t>(format_.height))
      .u32(0)
      .u32(0)
      .u32(0)
      .u32(0);
  Bytes vstrh;
  vstrh.cc("vids")
      .u32(0)
      .u32(0)
      .u16(0)
      .u16(0)
      .u32(0)
      .u32(scale_)
      .u32(rate_)
      .u32(0)
      .u32(totalFrames)
      .u32(image)
      .u32(0xFFFFFFFF)
      .u32(0)
      .u16(0)
      .u16(0)
      .u16(static_cast<uint16_t>(format_.width))
      .u16(static_cast<uint16_t>(format_.height));
  Bytes bih;  // the frame header: bottom-up rows, uncompressed
  bih.u32(40)
      .u32(static_cast<uint32_t>(format_.width))
      .u32(static_cast<uint32_t>(format_.height))
      .u16(1)
      .u16(static_cast<uint16_t>(format_.bitsPerPixel))
      .u32(0)
      .u32(image)
      .u32(0)
      .u32(0)
      .u32(format_.bitsPerPixel == 8 ? 256 : 0)
      .u32(0);
  if (format_.bitsPerPixel == 8) bih.raw(format_.colours.data(), format_.colours.size());
  Bytes vstrl;
  vstrl.chunk("strh", vstrh).chunk("strf", bih);
  Bytes hdrl;
  hdrl.chunk("avih", avih).list("strl", vstrl);
  if (audio_) {
    const uint32_t samples = static_cast<uint32_t>(audioBytes_ / 2);
    Bytes astrh;
    astrh.cc("auds")
        .u32(0)
        .u32(0)
        .u16(0)
        .u16(0)
        .u32(0)
        .u32(1)
        .u32(AUDIO_RATE)
        .u32(0)
        .u32(samples)
        .u32(96000)
        .u32(0xFFFFFFFF)
        .u32(2)
        .u16(0)
        .u16(0)
        .u16(0)
        .u16(0);
    Bytes wf;  // PCM, one channel, 48000 Hz, 16 bits
    wf.u16(1).u16(1).u32(AUDIO_RATE).u32(AUDIO_RATE * 2).u16(2).u16(16).u16(0);
    Bytes astrl;
    astrl.chunk("strh", astrh).chunk("strf", wf);
    hdrl.list("strl", astrl);
  }
  Bytes head;
  head.list("hdrl", hdrl);
  const uint64_t idxBytes = 8 + 16 * static_cast<uint64_t>(index_.size());
  const uint64_t riffSize =
      4 + head.b.size() + 8 + moviBytes_ + idxBytes + 12 + infoList().b.size();
  Bytes riff;
  riff.cc("RIFF").u32(static_cast<uint32_t>(riffSize)).cc("AVI ").add(head);
  riff.cc("LIST").u32(static_cast<uint32_t>(moviBytes_)).cc("movi");
  std::fseek(file_->stream(), 0, SEEK_SET);
  file_->write(riff.b.data(), riff.b.size());
}

bool AviWriter::full(uint64_t bytes) const {
  // The headers, the index entry and the closing chunks come on top of the data.
  const uint64_t overhead = 4096 + 16 * (index_.size() + 1) + 48;
  return moviBytes_ + 8 + bytes + overhead > limit_;
}

bool AviWriter::chunk(const char* id, const void* data, uint32_t size) {
  if (!file_ || file_->failed() || full(size + (size & 1))) return false;
  IndexEntry e;
  std::memcpy(e.id, id, 4);
  e.flags = AVIIF_KEYFRAME;
  e.offset = static_cast<uint32_t>(moviBytes_);  // from "movi"
  e.size = size;
  const uint8_t head[8] = {uint8_t(id[0]),      uint8_t(id[1]),     uint8_t(id[2]),
                           uint8_t(id[3]),      uint8_t(size),      uint8_t(size >> 8),
                           uint8_t(size >> 16), uint8_t(size >> 24)};
  file_->write(head, 8);
  if (size) file_->write(data, size);
  if (size & 1) file_->write("", 1);
  moviBytes_ += 8 + size + (size & 1);
  index_.push_back(e);
  return !file_->failed();
}

bool AviWriter::writeFrame(const uint8_t* dib) {
  if (!chunk("00db", dib, format_.imageBytes())) return false;
  ++frames_;
  return true;
}

bool AviWriter::writeAudio(const int16_t* samples, size_t count) {
  if (!audio_) return false;
  if (!chunk("01wb", samples, static_cast<uint32_t>(count * 2))) return false;
  audioBytes_ += count * 2;
  ++audioChunks_;
  return true;
}

void AviWriter::setFrameRate(uint32_t rate, uint32_t scale) {
  if (rate == 0 || scale == 0) return;
  rate_ = rate, scale_ = scale;
}

bool AviWriter::close(std::string* error) {
  if (!file_) return false;
  std::FILE* f = file_->stream();
  std::fseek(f, 0, SEEK_END);
  Bytes idx;
  for (const IndexEntry& e : index_) idx.cc(e.id).u32(e.flags).u32(e.offset).u32(e.size);
  Bytes tail;
  tail.chunk("idx1", idx);
  tail.list("INFO", infoList());
  file_->write(tail.b.data(), tail.b.size());
  writeHeaders();
  const bool ok = file_->commit(error);
  file_.reset();
  return ok;
}

}  // namespace emu::host
