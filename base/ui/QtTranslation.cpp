#include "base/ui/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace base::ui {

namespace {

// The source editor's context menu carries the same texts as Qt's own text
// widgets ("&Undo", "Cu&t", "Select All"...) but no translation of its own:
// it takes Qt's.
class EditorMenuTranslator : public QTranslator {
 public:
  EditorMenuTranslator(const QTranslator& qt, QObject* parent) : QTranslator(parent), qt_(qt) {}
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* disambiguation,
                    int n) const override {
    if (qstrcmp(context, "QsciScintilla") != 0) return {};
    return qt_.translate("QWidgetTextControl", source, disambiguation, n);
  }

 private:
  const QTranslator& qt_;
};

}  // namespace

bool installQtHungarian(QCoreApplication& app) {
  auto* qt = new QTranslator(&app);
  if (!qt->load(QLocale(QLocale::Hungarian, QLocale::Hungary), "qtbase", "_",
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete qt;
    return false;
  }
  // Only the texts: number formats stay as they are, since the programs read
  // and write numbers in the machine's notation.
  QCoreApplication::installTranslator(qt);
  QCoreApplication::installTranslator(new EditorMenuTranslator(*qt, &app));
  return true;
}

}  // namespace base::ui
