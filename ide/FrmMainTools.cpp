// The main window's services to its tools and the commands that open them:
// data lines and grid layouts, the sound tools, the hex dump of the last
// assembly and the help key.
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <algorithm>

#include "asm/DataLines.h"
#include "asm/z80asm.h"
#include "base/Text.h"
#include "base/ui/GridHeader.h"
#include "ccomp/linker/AutoLinker.h"
#include "ide/FrmAutoLinkerView.h"
#include "ide/FrmCWizard.h"
#include "ide/FrmHexDump.h"
#include "ide/FrmHlpRotateOp.h"
#include "ide/FrmMain.h"
#include "sound/NoteDivider.h"
#include "toolchain/Toolchain.h"

namespace ide {

std::string TFormMain::FormatDbLines(const std::vector<uint8_t>& values, int& byteCount,
                                     int lastIndex) {
  return asmtext::FormatDbLines(values, byteCount, lastIndex);
}

std::string TFormMain::FormatDwLines(const std::vector<uint16_t>& values, int& byteCount,
                                     int lastIndex) {
  return asmtext::FormatDwLines(values, byteCount, lastIndex);
}

void TFormMain::SetupGridColumns(QTableWidget* grid, const std::string& spec) {
  std::string error;
  const auto columns = asmtext::SetupGridColumns(spec, grid->columnCount(), &error);
  if (!columns) {
    ShowError(QString::fromStdString(error));
    return;
  }
  // The header row is the grid's fixed row; one empty data row below it.
  grid->setRowCount(1);
  // Narrow columns (a 15-pixel marker column) keep the width they are given.
  grid->horizontalHeader()->setMinimumSectionSize(0);
  for (const asmtext::GridColumn& c : *columns) {
    if (c.HasTitle) {
      QTableWidgetItem* header = grid->horizontalHeaderItem(c.Column);
      if (!header) {
        header = new QTableWidgetItem;
        grid->setHorizontalHeaderItem(c.Column, header);
      }
      header->setText(QString::fromStdString(c.Title));
    }
    base::ui::setColumnWidthFittingHeader(grid, c.Column, c.Width);
  }
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grid->viewport()->update();
}

ccomp::AutoLinker& TFormMain::Linker() { return toolchain_->Linker(); }

uint16_t TFormMain::NoteDivider(int note, int kind) { return sound::NoteDivider(note, kind); }

void TFormMain::BuildFreqTable(int kind, std::vector<uint16_t>& table) {
  sound::BuildFreqTable(kind, table);
}

std::string TFormMain::FreqTableText(int kind, int& byteCount) {
  return sound::FreqTableText(kind, byteCount);
}

SoundToolClosures TFormMain::SoundToolClosuresFor(SoundTool tool) {
  SoundToolClosures c;
  auto noteDivider = [this](int note, int kind) { return NoteDivider(note, kind); };
  auto bytes = [this](const std::vector<uint8_t>& v, int& count, int last) {
    return FormatDbLines(v, count, last);
  };
  auto words = [this](const std::vector<uint16_t>& v, int& count, int last) {
    return FormatDwLines(v, count, last);
  };
  switch (tool) {
    case SoundTool::MusicEditor:
      c.OnNoteDivider = noteDivider;
      c.OnBuildFreqTable = [this](int kind, std::vector<uint16_t>& table) {
        BuildFreqTable(kind, table);
      };
      c.OnFormatWords = words;
      break;
    case SoundTool::SvnTrackerConv:
      c.OnFreqTableText = [this](int kind, int& count) { return FreqTableText(kind, count); };
      c.OnFormatBytes = bytes;
      c.OnFormatWords = words;
      break;
    case SoundTool::ConvertWav:
      c.OnFormatBytes = bytes;
      break;
    case SoundTool::SoundEffectEditor:
      c.OnNoteDivider = noteDivider;
      c.OnSetupGridColumns = [this](QTableWidget* grid, const std::string& spec) {
        SetupGridColumns(grid, spec);
      };
      break;
  }
  return c;
}

void TFormMain::OpenSoundTool(SoundTool tool) {
  // A fresh dialog every time: nothing of an earlier opening is kept.
  if (!RunSoundTool(tool, this, SoundToolClosuresFor(tool)))
    ShowError(QString("A(z) \"%1\" nem érhető el ebben a változatban.")
                  .arg(QString::fromUtf8(SoundToolCaption(tool))));
}

void TFormMain::BuildToolActions(QMenu* program) {
  const auto action = [this](auto&&... args) { return NewAction(args...); };
  const QList<QAction*> sound{
      action("MusicEditor", SoundToolCaption(SoundTool::MusicEditor), &TFormMain::MusicEditorClick),
      action("SvnTrackerConvert", SoundToolCaption(SoundTool::SvnTrackerConv),
             &TFormMain::SvnTrackerConvertClick),
      action("ConvertWAV", SoundToolCaption(SoundTool::ConvertWav), &TFormMain::ConvertWAVClick),
      action("SoundEffectEditor", SoundToolCaption(SoundTool::SoundEffectEditor),
             &TFormMain::SoundEffectEditorClick)};
  // Above the separator that leads to the exit item.
  QAction* before = MnuExit;
  const QList<QAction*> items = MnuFile->actions();
  if (const qsizetype at = items.indexOf(MnuExit); at > 0 && items[at - 1]->isSeparator())
    before = items[at - 1];
  MnuFile->insertSeparator(before);
  MnuFile->insertActions(before, sound);
  program->addAction(action("CmdHexDumpFromCompBfr", "Hex. dump a fordítási bufferből",
                            &TFormMain::CmdHexDumpFromCompBfrExecute));
  QAction* help = action("HelpKey", "", &TFormMain::HelpKeyExecute);
  help->setShortcuts({QKeySequence(Qt::Key_F1), QKeySequence(Qt::SHIFT | Qt::Key_F1),
                      QKeySequence(Qt::CTRL | Qt::Key_F1), QKeySequence(Qt::ALT | Qt::Key_F1)});
  addAction(help);
}

void TFormMain::RunCWizard(int slot) {
  QsciScintilla* editor = EditorPanels[slot].CodeEditor;
  editor->clear();
  base::StringList stubs;
  TFormCWizard wizard(this);
  wizard.Editor = editor;
  wizard.ForNewFile = true;
  wizard.Linker = &Linker();
  wizard.Stubs = &stubs;
  if (RunModal(wizard) != QDialog::Accepted) {
    CloseTab(slot);
    return;
  }
  // The template's first line takes the place of the wizard's last, empty line.
  std::string text = EditorText(editor) + GetTemplateText("NewCfile");
  for (const std::string& line : stubs) text += "\r\n" + base::text::cp1250ToUtf8(line);
  SetEditorText(editor, text);
}

int TFormMain::RunModal(QDialog& dialog) { return ShowModal ? ShowModal(dialog) : dialog.exec(); }

void TFormMain::CmdHexDumpFromCompBfrExecute() {
  TFormHexDump dump(this, prompter_);
  dump.Memory = Assembler->GetMemory();
  auto hex = [](int value) {
    return QString("%1").arg(std::clamp(value, 0, 0xFFFF), 4, 16, QChar('0')).toUpper();
  };
  dump.TxtStartAddr->setText(hex(Assembler->Origin));
  // The assembler's end is the address after the program: the dump ends at
  // its last byte, the last one the CAS file holds. Without a program it
  // shows the origin's byte.
  const int length = Assembler->ProgramLength();
  dump.TxtEndAddr->setText(hex(length > 0 ? Assembler->Origin + length - 1 : Assembler->Origin));
  RunModal(dump);
}

void TFormMain::HelpKeyExecute() {
  const int slot = ActiveSlot();
  if (slot < 0 || !EditorPanels[slot].CodeEditor) return;
  const int kind = EditorPanels[slot].FileKind;
  if (kind != fkC && kind != fkWorksheet) {
    TFormHlpRotateOp help(this);
    RunModal(help);
  } else if (kind == fkC) {
    TFormAutoLinkerView view(this);
    Rect& r = Settings.AutoLinkerViewRect;
    if (r.right > 0) view.setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    view.Linker = &Linker();
    view.OnSetupGridColumns = [this](QTableWidget* grid, const std::string& spec) {
      SetupGridColumns(grid, spec);
    };
    RunModal(view);
    const QRect g = view.geometry();
    r = Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    Linker().SortIndex();
    SaveSettings();
  }
}

}  // namespace ide
