// The graphics frame's export into a code tab and its font set: the text
// comes from gfx::GraphicsExport, this side asks, writes the code tab and
// talks to the user.
#include <Qsci/qsciscintilla.h>

#include <QClipboard>
#include <QGuiApplication>
#include <memory>
#include <optional>

#include "base/Text.h"
#include "gfx/GraphicsExport.h"
#include "gfx/ui/AnimTab.h"
#include "gfx/ui/FrmGraphEditor.h"
#include "gfx/ui/SceneTab.h"

namespace gfx::ui {
namespace {

QString fromCp1250(const std::string& text) {
  return QString::fromStdString(base::text::cp1250ToUtf8(text));
}

// Replaces the editor's text by the lines as one undo step, keeping the view
// where it was. The editor's own last line break stays as it was.
void replaceEditorText(QsciScintilla* editor, const base::StringList& lines, bool endsWithBreak) {
  std::string text;
  for (int i = 0; i < lines.count(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  if (endsWithBreak) text += "\r\n";
  const int firstLine = editor->firstVisibleLine();
  int line = 0, index = 0;
  editor->getCursorPosition(&line, &index);
  editor->beginUndoAction();
  editor->selectAll();
  editor->replaceSelectedText(QString::fromStdString(text));
  editor->endUndoAction();
  editor->setCursorPosition(line, index);
  editor->setFirstVisibleLine(firstLine);
}

}  // namespace

int TFrameGraphEditor::ExportToProgramData() {
  ExportedBytes = 0;
  int flags = -1;
  QsciScintilla* target = OnSelectExportTarget ? OnSelectExportTarget(flags, !Sheet.Scenes.empty(),
                                                                      !Sheet.Anims.empty(), true)
                                               : nullptr;
  if (flags == -1 || !target) return 0;

  // The export compresses, which can take a while: it runs off the window
  // on a copy of the document, whose settled sprites, scenes and animations
  // then replace the frame's (the frame takes no input meanwhile).
  struct Job {
    Worksheet Doc;
    std::optional<GraphicsExport::Result> Result;
    std::string Error;
  };
  auto job = std::make_shared<Job>();
  job->Doc.Sprites = Sheet.Sprites;
  job->Doc.Scenes = Sheet.Scenes;
  job->Doc.Anims = Sheet.Anims;
  const bool finished =
      RunOffWindow(QString::fromUtf8("Exportálás..."), 0,
                   [job, flags, bytes = OnFormatBytes, words = OnFormatWords](std::atomic<int>&) {
                     GraphicsExport exporter(job->Doc);
                     exporter.OnFormatBytes = bytes;
                     exporter.OnFormatWords = words;
                     job->Result = exporter.Export(flags);
                     if (!job->Result) job->Error = exporter.Error;
                   });
  if (!finished) return 0;
  Sheet.Sprites = std::move(job->Doc.Sprites);
  Sheet.Scenes = std::move(job->Doc.Scenes);
  Sheet.Anims = std::move(job->Doc.Anims);
  auto& result = job->Result;
  if (!result) {
    showMessage(fromCp1250(job->Error));
    return 0;
  }
  // The editor holds UTF-8; only the exported text is converted, so the rest
  // of the source keeps every character it has.
  result->Data = base::text::cp1250ToUtf8(result->Data);
  result->Defines = base::text::cp1250ToUtf8(result->Defines);
  const QString old = target->text();
  base::StringList lines;
  lines.setText(old.toStdString());
  const GraphicsExport::WriteReport report = GraphicsExport::WriteIntoTarget(lines, *result, true);
  if (report.DataWritten || report.DefinesWritten)
    replaceEditorText(target, lines, old.endsWith('\n') || old.endsWith('\r'));
  ExportedBytes = result->ExportedBytes;
  // The export settles the scenes' palettes and row flags; the views show
  // the selected scene and animation again as they now are.
  if (TabSheetScene) TabSheetScene->RenderScene();
  if (TabSheetAnim) {
    TabSheetAnim->Anim.RenderAnimView();
    TabSheetAnim->BlitAnimView();
  }
  if (OnActivateEditorTab) OnActivateEditorTab(target);

  QString message =
      QString("Kiírt asm blokk hossza byte-okban (ennyit foglal az adatblokk a TVC-n): %1")
          .arg(ExportedBytes);
  for (const std::string& problem : report.Problems) message += "\n\n" + fromCp1250(problem);
  for (const std::string& note : result->Notes) message += "\n\n" + fromCp1250(note);
  showMessage(message);
  return ExportedBytes;
}

void TFrameGraphEditor::GenFntSetClick() {
  const QString preset = "Font neve";
  // Cancel gives the preset back, which ends the command as well.
  const QString answer = inputText("Font név", "A karakter készlet neve:", preset);
  if (answer == preset) return;
  std::string error;
  const auto text = FontSetText(Sheet, FontLabel(base::text::utf8ToCp1250(answer.toStdString())),
                                OnFormatBytes, &error);
  if (!text) {
    showMessage(fromCp1250(error));
    return;
  }
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(fromCp1250(*text));
}

void TFrameGraphEditor::ChkFontSetClick() { showMessage(fromCp1250(FontSetCheckText(Sheet))); }

}  // namespace gfx::ui
