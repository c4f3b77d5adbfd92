#include "ide/SoundTools.h"

#include "sound/MusicExport.h"
#include "sound/ui/FrmConvertWav.h"
#include "sound/ui/FrmMusicEditor.h"
#include "sound/ui/FrmSoundEffectEditor.h"
#include "sound/ui/FrmSvnTrackerConv.h"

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

bool RunSoundTool(SoundTool tool, QWidget* owner, const SoundToolClosures& closures) {
  switch (tool) {
    case SoundTool::MusicEditor: {
      // The editor appends the formatted words to its text.
      sound::FormatWordsFn formatWords;
      if (closures.OnFormatWords)
        formatWords = [format = closures.OnFormatWords](
                          const std::vector<uint16_t>& words, int& byteCount, std::string& text,
                          int lastIndex) { text += format(words, byteCount, lastIndex); };
      sound::ui::RunMusicEditor(owner, closures.OnNoteDivider, closures.OnBuildFreqTable,
                                formatWords);
      return true;
    }
    case SoundTool::SvnTrackerConv:
      sound::ui::RunSvnTrackerConv(owner, closures.OnFreqTableText, closures.OnFormatBytes,
                                   closures.OnFormatWords);
      return true;
    case SoundTool::ConvertWav:
      sound::ui::RunConvertWav(owner, closures.OnFormatBytes);
      return true;
    case SoundTool::SoundEffectEditor:
      sound::ui::RunSoundEffectEditor(owner, closures.OnNoteDivider, closures.OnSetupGridColumns);
      return true;
  }
  return false;
}

}  // namespace ide
