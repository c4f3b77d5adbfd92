#include "ide/FrmHexDump.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>

#include "base/Files.h"
#include "ide/FixedFont.h"
#include "ide/Prompter.h"

namespace ide {
namespace {

bool isHexDigit(QChar c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// One to four hexadecimal digits, nothing else.
std::optional<int> hexAddress(const QString& text) {
  if (text.isEmpty() || text.size() > 4) return std::nullopt;
  for (QChar c : text)
    if (!isHexDigit(c)) return std::nullopt;
  return text.toInt(nullptr, 16);
}

}  // namespace

TFormHexDump::TFormHexDump(QWidget* owner, Prompter* prompter)
    : QDialog(owner), prompter_(prompter) {
  setObjectName("FormHexDump");
  setWindowTitle("Hex dump");
  auto* layout = new QGridLayout(this);
  auto addressEdit = [this](const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setMaxLength(4);
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { TxtStartAddrChange(edit); });
    return edit;
  };
  TxtStartAddr = addressEdit("TxtStartAddr");
  TxtEndAddr = addressEdit("TxtEndAddr");
  layout->addWidget(new QLabel("Kezdő cím (hex):"), 0, 0);
  layout->addWidget(TxtStartAddr, 0, 1);
  layout->addWidget(new QLabel("Vég cím (hex):"), 0, 2);
  layout->addWidget(TxtEndAddr, 0, 3);
  BtnSave = new QPushButton("Mentés");
  BtnSave->setObjectName("BtnSave");
  connect(BtnSave, &QPushButton::clicked, this, &TFormHexDump::BtnSaveClick);
  layout->addWidget(BtnSave, 0, 4);
  LblRangeError = new QLabel;
  LblRangeError->setObjectName("LblRangeError");
  LblRangeError->setStyleSheet("color: #C00000");
  LblRangeError->hide();
  layout->addWidget(LblRangeError, 1, 0, 1, 5);
  MemoDump = new QPlainTextEdit;
  MemoDump->setObjectName("MemoDump");
  MemoDump->setReadOnly(true);
  MemoDump->setLineWrapMode(QPlainTextEdit::NoWrap);
  MemoDump->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoDump->setFont(ConsolasFont());
  layout->addWidget(MemoDump, 2, 0, 1, 5);
  layout->setRowStretch(2, 1);
  resize(520, 420);
}

std::vector<std::string> TFormHexDump::DumpLines(const uint8_t* memory, int start, int end) {
  std::vector<std::string> lines;
  int a = start;
  for (int n = 0; n < 4096 && a <= 0xFFFF; ++n) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X:  ", a);
    std::string line = text;
    for (int i = 0; i < 16 && a <= 0xFFFF; ++i) {
      std::snprintf(text, sizeof text, "%02X ", memory[a]);
      line += text;
      if (++a > end) break;
    }
    lines.push_back(std::move(line));
    if (a > end) break;
  }
  return lines;
}

std::optional<QString> TFormHexDump::ReadRange() {
  const auto start = hexAddress(TxtStartAddr->text());
  const auto end = hexAddress(TxtEndAddr->text());
  if (!start)
    return QString("A kezdő cím nem négyjegyű hexadecimális szám: \"%1\"")
        .arg(TxtStartAddr->text());
  if (!end)
    return QString("A vég cím nem négyjegyű hexadecimális szám: \"%1\"").arg(TxtEndAddr->text());
  StartAddress = *start;
  EndAddress = *end;
  if (EndAddress < StartAddress) return QString("A vég cím kisebb, mint a kezdő cím.");
  return std::nullopt;
}

void TFormHexDump::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TFormHexDump::FormActivate() { drawDump(); }

void TFormHexDump::drawDump() {
  MemoDump->clear();
  if (const auto problem = ReadRange()) {
    LblRangeError->setText(*problem);
    LblRangeError->show();
    return;
  }
  LblRangeError->hide();
  if (!Memory) return;
  QStringList text;
  for (const std::string& line : DumpLines(Memory, StartAddress, EndAddress))
    text << QString::fromStdString(line);
  MemoDump->setPlainText(text.join('\n'));
}

void TFormHexDump::TxtStartAddrChange(QLineEdit*) {
  // The caret stays where the user types; a text that is no address clears
  // the dump and the message quotes it as it stands.
  drawDump();
}

void TFormHexDump::BtnSaveClick() {
  const auto choice = prompter_->SaveFile({}, {}, "Bináris|*.bin", 1);
  if (!choice) return;
  std::string path = choice->path.toStdString();
  // Only the file's own name decides: a dot in a folder name is no extension.
  if (base::files::fileNameOf(path).find('.') == std::string::npos) path += ".bin";
  if (const auto problem = ReadRange()) {
    prompter_->ShowError(*problem);
    return;
  }
  if (!Memory) return;
  const std::vector<uint8_t> bytes(Memory + StartAddress, Memory + EndAddress + 1);
  std::string error;
  if (!base::files::writeFile(path, bytes, &error))
    prompter_->ShowError(QString::fromStdString(base::files::writeFailureText(path, error)));
}

}  // namespace ide
