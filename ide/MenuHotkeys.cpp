#include "ide/MenuHotkeys.h"

#include <QAction>
#include <QMenu>
#include <QSet>

namespace ide {
namespace {

// Only these: they can be typed with Alt on any keyboard layout.
bool usable(QChar c) {
  const char16_t u = c.toUpper().unicode();
  return (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

// The letter after a single "&", or a null character when there is none.
QChar mnemonicOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return text[i + 1].toUpper();
    ++i;  // "&&" is a plain "&"
  }
  return {};
}

bool takesHotkey(const QAction* a) {
  return !a->isSeparator() && a->isVisible() && !a->text().isEmpty() &&
         !a->objectName().startsWith("Recent");
}

// Where the hotkey goes: the first usable free character, preferring the
// start of the caption, then the starts of its words, then any.
qsizetype choose(const QString& text, const QSet<QChar>& used) {
  auto freeAt = [&](qsizetype i) { return usable(text[i]) && !used.contains(text[i].toUpper()); };
  if (!text.isEmpty() && freeAt(0)) return 0;
  for (qsizetype i = 1; i < text.size(); ++i)
    if (text[i - 1] == ' ' && freeAt(i)) return i;
  for (qsizetype i = 0; i < text.size(); ++i)
    if (freeAt(i)) return i;
  return -1;
}

void assign(const QList<QAction*>& siblings) {
  QSet<QChar> used;
  for (const QAction* a : siblings)
    if (takesHotkey(a))
      if (const QChar m = mnemonicOf(a->text()); !m.isNull()) used.insert(m);
  for (QAction* a : siblings) {
    if (!takesHotkey(a) || !mnemonicOf(a->text()).isNull()) continue;
    QString text = a->text();
    const qsizetype at = choose(text, used);
    if (at < 0) continue;
    used.insert(text[at].toUpper());
    text.insert(at, '&');
    a->setText(text);
  }
}

}  // namespace

void AssignMenuHotkeys(QWidget* menuOrBar) {
  assign(menuOrBar->actions());
  for (QAction* a : menuOrBar->actions())
    if (a->menu()) AssignMenuHotkeys(a->menu());
}

}  // namespace ide
