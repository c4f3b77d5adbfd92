#include "ide/SynHighlighterZ80.h"

#include <Qsci/qsciscintilla.h>

#include <QByteArray>

namespace ide {
namespace {

// The storage names of the attributes, indexed by token kind.
const char* styleName(int style) {
  switch (style) {
    case tkComment:
      return "Comment";
    case tkIdentifier:
      return "Identifier";
    case tkKey:
      return "Reserved Word";
    case tkNull:
      return "Null";
    case tkNumber:
      return "Number";
    case tkSpace:
      return "Space";
    case tkString:
      return "String";
    case tkSymbol:
      return "Symbol";
    case tkUnknown:
      return "Unknown";
    case tkDirectives:
      return "Directives";
    case tkRegister:
      return "Register";
    case tkSquareBracket:
      return "Square bracket";
    case tkPreProc:
      return "Preprocessor";
    default:
      return nullptr;
  }
}

constexpr int kFoldBase = QsciScintillaBase::SC_FOLDLEVELBASE;

}  // namespace

TSynZ80Syn::TSynZ80Syn(QObject* parent) : QsciLexerCustom(parent) {}

const Z80Scanner& TSynZ80Syn::Scanner() {
  static const Z80Scanner scanner;
  return scanner;
}

QString TSynZ80Syn::description(int style) const {
  const char* name = styleName(style);
  return name ? QString::fromLatin1(name) : QString();
}

int TSynZ80Syn::SettingsColorOf(int style) {
  switch (style) {
    case tkKey:
      return acMnemonic;
    case tkDirectives:
      return acDirective;
    case tkRegister:
      return acRegister;
    case tkNumber:
      return acNumber;
    case tkString:
      return acString;
    case tkSymbol:
      return acSymbol;
    case tkComment:
      return acComment;
    case tkSquareBracket:
      return acCpuClock;
    case tkPreProc:
      return acPreProc;
    default:
      return -1;
  }
}

QColor TSynZ80Syn::defaultColor(int style) const {
  // The settings' own colours until the settings file replaces them.
  static const WorkbenchSettings builtIn;
  const int color = SettingsColorOf(style);
  return color >= 0 ? QColor(builtIn.AsmColors[color]) : QsciLexer::defaultColor(style);
}

QFont TSynZ80Syn::defaultFont(int style) const {
  QFont font = QsciLexer::defaultFont(style);
  font.setItalic(style == tkComment);
  font.setBold(style == tkKey || style == tkDirectives || style == tkRegister);
  return font;
}

void TSynZ80Syn::styleText(int start, int end) {
  QsciScintilla* ed = editor();
  if (!ed) return;
  const int firstLine = static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                                           static_cast<unsigned long>(start)));
  const int lastLine = static_cast<int>(
      ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end)));
  const long lineStart = ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                           static_cast<unsigned long>(firstLine));
  startStyling(static_cast<int>(lineStart));
  QByteArray buffer;
  for (int line = firstLine; line <= lastLine; ++line) {
    const long length =
        ed->SendScintilla(QsciScintillaBase::SCI_LINELENGTH, static_cast<unsigned long>(line));
    if (length <= 0) continue;
    buffer.resize(static_cast<qsizetype>(length) + 1);
    ed->SendScintilla(QsciScintillaBase::SCI_GETLINE, static_cast<unsigned long>(line),
                      buffer.data());
    const std::string_view text(buffer.constData(), static_cast<size_t>(length));
    int pos = 0;
    while (pos < static_cast<int>(text.size())) {
      const Z80Token token = Scanner().Next(text, pos);
      setStyling(token.length, token.kind == tkUnknown ? tkIdentifier : token.kind);
      pos += token.length;
    }
  }
  updateFoldLevels(firstLine);
}

// Fold levels follow from all the lines above, so each line keeps the level
// that the next line starts at in its line state; the walk goes on below the
// styled range until a line's state comes out as it was.
void TSynZ80Syn::updateFoldLevels(int firstLine) {
  QsciScintilla* ed = editor();
  const int lines = static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
  int level = kFoldBase;
  if (firstLine > 0)
    level = static_cast<int>(ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE,
                                               static_cast<unsigned long>(firstLine - 1)));
  if (level < kFoldBase) level = kFoldBase;
  QByteArray buffer;
  for (int line = firstLine; line < lines; ++line) {
    const long length =
        ed->SendScintilla(QsciScintillaBase::SCI_LINELENGTH, static_cast<unsigned long>(line));
    buffer.resize(static_cast<qsizetype>(length) + 1);
    if (length > 0)
      ed->SendScintilla(QsciScintillaBase::SCI_GETLINE, static_cast<unsigned long>(line),
                        buffer.data());
    const FoldMark mark =
        Z80Scanner::FoldMarkOf(std::string_view(buffer.constData(), static_cast<size_t>(length)));
    int lineLevel = level;
    int next = level;
    if (mark == FoldMark::Start) {
      lineLevel |= QsciScintillaBase::SC_FOLDLEVELHEADERFLAG;
      ++next;
    } else if (mark == FoldMark::End && level > kFoldBase) {
      --next;
    }
    const int oldState = static_cast<int>(
        ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, static_cast<unsigned long>(line)));
    const int oldLevel = static_cast<int>(
        ed->SendScintilla(QsciScintillaBase::SCI_GETFOLDLEVEL, static_cast<unsigned long>(line)));
    if (oldLevel != lineLevel)
      ed->SendScintilla(QsciScintillaBase::SCI_SETFOLDLEVEL, static_cast<unsigned long>(line),
                        static_cast<long>(lineLevel));
    ed->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, static_cast<unsigned long>(line),
                      static_cast<long>(next));
    level = next;
    if (line > firstLine && oldState == next && oldLevel == lineLevel) break;
  }
}

}  // namespace ide
