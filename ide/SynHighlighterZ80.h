// The Z80 assembly highlighter of the code tabs: the scanner's tokens as
// styles (one style per token kind) and its fold marks as fold levels.
#pragma once

#include <Qsci/qscilexercustom.h>

#include <QColor>
#include <QFont>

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

 private:
  void updateFoldLevels(int firstLine);
};

}  // namespace ide
