// Finds the texts of a window that a user would read as English or as
// misspelt: every caption, menu item, tool tip, status tip, header and list
// entry of the widget and its children is checked for common English words
// and for known misspellings.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

namespace tvc::test {

// Words that only English texts hold. The words the programs' Hungarian
// shares with English ("file", "Stop", "video", "Hex", "Word", "Tag") are not
// among them.
inline bool looksEnglish(const QString& text) {
  static const QSet<QString> words = {
      "the",     "and",      "of",      "to",     "not",    "open",   "save",    "close",
      "error",   "cancel",   "yes",     "no",     "new",    "edit",   "view",    "help",
      "find",    "replace",  "undo",    "redo",   "copy",   "paste",  "cut",     "delete",
      "select",  "settings", "options", "window", "run",    "build",  "show",    "hide",
      "load",    "exit",     "quit",    "name",   "folder", "look",   "type",    "size",
      "with",    "from",     "for",     "all",    "none",   "unable", "cannot",  "failed",
      "missing", "invalid",  "please",  "choose", "value",  "apply",  "default", "about",
      "tools",   "wait",     "loading", "saving", "unknown"};
  static const QRegularExpression wordRe("[A-Za-z]+");
  for (auto it = wordRe.globalMatch(text); it.hasNext();)
    if (words.contains(it.next().captured().toLower())) return true;
  return false;
}

// Misspellings that reached the windows once.
inline bool looksMisspelt(const QString& text) {
  static const QSet<QString> words = {"decomoress", "fekvencia"};
  static const QRegularExpression wordRe("\\w+");
  for (auto it = wordRe.globalMatch(text); it.hasNext();)
    if (words.contains(it.next().captured().toLower())) return true;
  return false;
}

namespace detail {
inline void collect(const QString& text, const QString& where, QStringList& out) {
  QString plain = text;
  plain.remove('&');
  if (looksEnglish(plain) || looksMisspelt(plain)) out << where + ": " + plain;
}

inline void collectActions(const QList<QAction*>& actions, QStringList& out) {
  for (const QAction* a : actions) {
    collect(a->text(), "action", out);
    if (a->toolTip() != a->text() && a->toolTip() != QString(a->text()).remove('&'))
      collect(a->toolTip(), "tool tip", out);
    collect(a->statusTip(), "status tip", out);
    if (a->menu()) collectActions(a->menu()->actions(), out);
  }
}
}  // namespace detail

// `given` lists the texts that are English in the programs' own design (key
// names, captions fixed in English); they are not reported.
inline QStringList englishTexts(const QWidget& root, const QStringList& given = {}) {
  QStringList out;
  QList<const QWidget*> widgets{&root};
  for (const QWidget* w : root.findChildren<QWidget*>()) widgets << w;
  for (const QWidget* w : widgets) {
    const QString name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
    if (w->isWindow()) detail::collect(w->windowTitle(), name + " title", out);
    detail::collect(w->toolTip(), name + " tool tip", out);
    detail::collect(w->statusTip(), name + " status tip", out);
    detail::collectActions(w->actions(), out);
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) detail::collect(b->text(), name, out);
    if (auto* l = qobject_cast<const QLabel*>(w)) detail::collect(l->text(), name, out);
    if (auto* g = qobject_cast<const QGroupBox*>(w)) detail::collect(g->title(), name, out);
    if (auto* c = qobject_cast<const QComboBox*>(w))
      for (int i = 0; i < c->count(); ++i) detail::collect(c->itemText(i), name, out);
    if (auto* t = qobject_cast<const QTabWidget*>(w))
      for (int i = 0; i < t->count(); ++i) detail::collect(t->tabText(i), name + " tab", out);
    if (auto* g = qobject_cast<const QTableWidget*>(w)) {
      for (int c = 0; c < g->columnCount(); ++c)
        if (g->horizontalHeaderItem(c))
          detail::collect(g->horizontalHeaderItem(c)->text(), name, out);
    }
  }
  out.removeDuplicates();
  out.removeIf([&](const QString& line) { return given.contains(line.section(": ", 1)); });
  return out;
}

}  // namespace tvc::test
