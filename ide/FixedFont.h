// The fixed-pitch font of the workbench's dumps and descriptions: Consolas
// where it is installed, else the desktop's fixed font.
#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace ide {

inline QFont ConsolasFont() {
  QFont font("Consolas");
  font.setStyleHint(QFont::Monospace);
  if (!QFontInfo(font).fixedPitch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  return font;
}

}  // namespace ide
