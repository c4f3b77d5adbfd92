// TFormHexDump ("Hex dump"): a hexadecimal dump of a 64 KB memory image
// between two addresses, and that range saved as a binary file. The opener
// sets Memory and the two address edits, then shows it modally.
//
// The addresses are read as up to four hexadecimal digits, so they stay within
// 0000h-FFFFh; a range whose end lies below its start, or an edit that holds
// no complete number, shows no dump and saves nothing (the reason is shown).
// Saving replaces the file only once the new one is completely written.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ide/Prompter.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ide {

class TFormHexDump : public QDialog {
  Q_OBJECT
 public:
  // Questions and the save dialog go through the prompter, which must outlive the dialog.
  TFormHexDump(QWidget* owner, Prompter* prompter);

  // The 65,536-byte image; read, never freed.
  const uint8_t* Memory = nullptr;
  int StartAddress = 0;
  int EndAddress = 0;

  QLineEdit* TxtStartAddr = nullptr;
  QLineEdit* TxtEndAddr = nullptr;
  QPlainTextEdit* MemoDump = nullptr;
  QPushButton* BtnSave = nullptr;
  // Why the dump is empty; hidden while the range is good.
  QLabel* LblRangeError = nullptr;

  // Lines of 16 bytes from start to end inclusive: "19EF:  C9 00 " (four
  // address digits, a colon, two blanks, each byte and a blank).
  static std::vector<std::string> DumpLines(const uint8_t* memory, int start, int end);
  // Reads both edits into StartAddress and EndAddress; the reason when they
  // hold no good range.
  std::optional<QString> ReadRange();

 public slots:
  void FormActivate();
  void TxtStartAddrChange(QLineEdit* edit);
  void BtnSaveClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void drawDump();
  Prompter* prompter_;
};

}  // namespace ide
