// The emulator's dialogs: machine configuration, the modeless video
// settings, the tape settings and the about box.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <array>
#include <functional>
#include <string>

#include "emu/host/Settings.h"

class QFormLayout;
class QLabel;
class QPushButton;

namespace emu::host {

// The working state of the machine configuration dialog.
struct MachineConfig {
  int model = 2;          // 0-5 standard, 6 custom
  int standardModel = 2;  // remembered for switching back from custom
  int sysRom = 0, extRom = 0, ramSize = 0;
  std::string sysRomPath, extRomPath;
  std::string speedText = "100";
  std::string startupText = "0";
  bool changed = false;
};

// Startup pattern from the dialog's text: -1 for "Random", else the number
// clamped to a byte (text that is no number is 0).
int startupPatternFromText(const std::string& text);
// The speed box's number, or 0 when it is no number.
uint32_t speedFromText(const std::string& text);

class ConfigDialog : public QDialog {
  Q_OBJECT
 public:
  // browse asks for a ROM file (file dialog purpose 0); true with a name.
  ConfigDialog(const MachineConfig& initial, std::function<bool(std::string&)> browse,
               QWidget* parent = nullptr);
  const MachineConfig& result() const { return cfg_; }
  // OK: takes the fields' texts.
  void accept() override;

  QRadioButton* standardButton;
  QRadioButton* customButton;
  QComboBox* modelList;
  QComboBox* sysList;
  QComboBox* extList;
  QComboBox* ramList;
  QComboBox* startupBox;
  QComboBox* cpuMultiplier;
  QComboBox* speedBox;
  QLineEdit* sysPath;
  QLineEdit* extPath;
  QPushButton* sysBrowse;
  QPushButton* extBrowse;

 private:
  void config_dialog_enable_custom(bool custom);

  MachineConfig cfg_;
  QFormLayout* form_ = nullptr;
};

// Rows of the video settings dialog, in the order saturation, brightness,
// contrast, gamma, interlace shade.
class VideoDialog : public QDialog {
  Q_OBJECT
 public:
  // changed runs after every change (the palette is rebuilt).
  VideoDialog(DisplayAdjust& values, std::function<void()> changed, QWidget* parent = nullptr);
  // Takes the current values as the ones Cancel returns to.
  void openWith();
  void video_dialog_load_controls();
  // Cancel's state, restored when the program ends with the dialog hidden.
  const DisplayAdjust& confirmed() const { return confirmed_; }
  void restoreConfirmed();

  std::array<QSlider*, 5> sliders{};
  std::array<QLineEdit*, 5> fields{};

 private:
  uint32_t& value(int row);
  void sliderMoved(int row, int position);
  void fieldEdited(int row, const QString& text);
  void defaults();

  DisplayAdjust& values_;
  DisplayAdjust confirmed_;
  std::function<void()> changed_;
  bool loading_ = false;
};

class TapeDialog : public QDialog {
  Q_OBJECT
 public:
  TapeDialog(int level, const std::string& folder, QWidget* parent = nullptr);
  int level() const;
  std::string folder() const;

  QSlider* slider;
  QSpinBox* levelField;
  QLineEdit* folderField;
};

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace emu::host
