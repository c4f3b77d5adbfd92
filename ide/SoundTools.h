// The four sound tools as the main window opens them. Each tool is a modal
// dialog that takes a few closures of the main window before it is shown and
// keeps nothing of its owner once it is freed:
//   music editor       OnNoteDivider, OnBuildFreqTable, OnFormatWords
//   tracker converter  OnFreqTableText, OnFormatBytes, OnFormatWords
//   WAV converter      OnFormatBytes
//   effect editor      OnNoteDivider, OnSetupGridColumns
// RunSoundTool creates the tool, hands it the closures it takes, runs it and
// frees it. A tool that this build does not contain yet is not run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTableWidget;
class QWidget;

namespace ide {

enum class SoundTool { MusicEditor, SvnTrackerConv, ConvertWav, SoundEffectEditor };

struct SoundToolClosures {
  std::function<uint16_t(int note, int kind)> OnNoteDivider;
  std::function<void(int kind, std::vector<uint16_t>& dividers)> OnBuildFreqTable;
  std::function<std::string(int kind, int& byteCount)> OnFreqTableText;
  std::function<std::string(const std::vector<uint8_t>&, int&, int)> OnFormatBytes;
  std::function<std::string(const std::vector<uint16_t>&, int&, int)> OnFormatWords;
  std::function<void(QTableWidget*, const std::string&)> OnSetupGridColumns;
};

// The tool's menu caption (UTF-8).
const char* SoundToolCaption(SoundTool tool);
// Runs the tool modally over owner; false (nothing shown) for a value that names no tool.
bool RunSoundTool(SoundTool tool, QWidget* owner, const SoundToolClosures& closures);

}  // namespace ide
