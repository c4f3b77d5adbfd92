#include "emu/host/FileDialogs.h"

#include "base/Files.h"

namespace emu::host {

namespace {
const std::pair<std::string, std::string> kAll = {"Minden (*.*)", "*.*"};
const std::pair<std::string, std::string> kCas = {"CAS file-ok (*.cas)", "*.cas"};
const std::pair<std::string, std::string> kTvs = {"Snapshot file-ok (*.tvs)", "*.tvs"};
}  // namespace

FileDialogPurpose fileDialogPurpose(int purpose) {
  FileDialogPurpose p;
  p.save = purpose >= 16;
  switch (purpose) {
    case 0:
      p.title = "ROM/Cartridge file csatolása...";
      p.filters = {{"ROM/Cartridge file-ok (*.rom;*.crt;*.bin)", "*.rom;*.crt;*.bin"}, kAll};
      break;
    case 1:
      p.title = "CAS file direkt betöltése...";
      p.filters = {kCas, kAll};
      break;
    case 2:
      p.title = "Kazetta-file csatolása...";
      p.filters = {{"WAV file-ok (*.wav)", "*.wav"}, {"TTP file-ok (*.ttp)", "*.ttp"}, kAll};
      break;
    case 3:
      p.title = "Emulátor snapshot betöltése...";
      p.filters = {kTvs, kAll};
      break;
    case 4:
      p.title = "Diszk állomány csatolása...";
      p.filters = {{"Diszk állományok (*.dsk,*.img)", "*.dsk;*.img"}, {"All (*.*)", "*.*"}};
      break;
    case 5:
      p.title = "Autostart...";
      p.filters = {{"Vextrel állományok (*.cas;*.dsk;*.rom;*.crt;*.ttp;*.wav;*.tvs)",
                    "*.cas;*.dsk;*.rom;*.crt;*.ttp;*.wav;*.tvs"},
                   kAll};
      break;
    case 17:
      p.title = "Kazetta-file készítése...";
      p.filters = {{"TVC tape (*.ttp)", "*.ttp"},
                   {"WAV file 8-bit (*.wav)", "*.wav"},
                   {"WAV file 1-bit (*.wav)", "*.wav"},
                   kAll};
      p.confirmOverwrite = true;
      break;
    case 18:
      p.title = "Memóriaterület mentése CAS formátumban...";
      p.filters = {kCas, kAll};
      p.confirmOverwrite = true;
      p.defaultExtension = "cas";
      break;
    case 19:
      p.title = "Emulátor snapshot készítése...";
      p.filters = {kTvs, kAll};
      p.confirmOverwrite = true;
      p.defaultExtension = "tvs";
      break;
    case 20:
      p.title = "Képmentés készítése...";
      p.filters = {{"GIF file-ok (*.gif)", "*.gif"}, kAll};
      p.confirmOverwrite = true;
      p.defaultExtension = "gif";
      break;
    case 21:
      p.title = "Video mentése...";
      p.filters = {{"AVI file-ok (*.avi)", "*.avi"}, kAll};
      p.confirmOverwrite = true;
      p.defaultExtension = "avi";
      break;
    case 22:
      p.title = "Hangfelvétel mentése...";
      p.filters = {{"WAV file-ok (*.wav)", "*.wav"}, kAll};
      p.confirmOverwrite = true;
      p.defaultExtension = "wav";
      break;
    case 23:
      p.title = "Képmentés készítése...";
      p.filters = {{"BMP bitmap file-ok (*.bmp)", "*.bmp"}, kAll};
      p.confirmOverwrite = true;
      p.defaultExtension = "bmp";
      break;
    default:
      break;
  }
  return p;
}

std::string appendSaveExtension(int purpose, int filterIndex, const std::string& path) {
  // The tape's format follows the chosen filter; the other saves have a fixed one.
  const std::string ext = purpose == 17 ? (filterIndex == 1 ? "ttp" : "wav")
                                        : fileDialogPurpose(purpose).defaultExtension;
  if (ext.empty() || path.empty()) return path;
  // Only the file name counts: a dot in a folder name is no extension.
  if (base::files::fileNameOf(path).find('.') != std::string::npos) return path;
  return path + "." + ext;
}

}  // namespace emu::host
