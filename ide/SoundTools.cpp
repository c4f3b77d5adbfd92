#include "ide/SoundTools.h"

namespace ide {

const char* SoundToolCaption(SoundTool tool) {
  switch (tool) {
    case SoundTool::MusicEditor:
      return "Zene szerkesztő";
    case SoundTool::SvnTrackerConv:
      return "SnevenTracker zene konvertálása";
    case SoundTool::ConvertWav:
      return "WAV adatok bekonvertálása a vágólapra";
    case SoundTool::SoundEffectEditor:
      return "Hangeffekt szerkesztő";
  }
  return "";
}

bool SoundToolAvailable(SoundTool) { return false; }

bool RunSoundTool(SoundTool tool, QWidget*, const SoundToolClosures&) {
  if (!SoundToolAvailable(tool)) return false;
  return false;
}

}  // namespace ide
