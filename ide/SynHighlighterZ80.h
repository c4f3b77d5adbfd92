// The Z80 assembly highlighter of the code tabs: the scanner's tokens as
// styles (one style per token kind) and its fold marks as fold levels.
#pragma once

#include <Qsci/qscilexercustom.h>

#include <QColor>
#include <QFont>

#include "ide/Settings.h"
#include "ide/Z80Syntax.h"

namespace ide {

class TSynZ80Syn : public QsciLexerCustom {
  Q_OBJECT
 public:
  explicit TSynZ80Syn(QObject* parent = nullptr);

  const char* language() const override { return "Z80"; }
  QString description(int style) const override;
  QColor defaultColor(int style) const override;
  QFont defaultFont(int style) const override;
  void styleText(int start, int end) override;

  // The scanner every instance shares.
  static const Z80Scanner& Scanner();
  // The settings colour (an AsmColor) of a style; -1 where the font colour
  // stands.
  static int SettingsColorOf(int style);

 private:
  void updateFoldLevels(int firstLine);
};

}  // namespace ide
