/*
 * Finds the first character that does not survive a round trip through Windows-1250 and words the
 * Hungarian message refusing it.
 */
#include "base/ui/CodePageText.h"

#include "base/Text.h"

namespace base::ui {

QString characterOutsideCp1250(const QString& text) {
  for (qsizetype i = 0; i < text.size();) {
    // A character outside the basic plane is two UTF-16 units.
    const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const std::string one = text.mid(i, length).toStdString();
    // A typed "?" comes back equal and passes; a character that was replaced by "?" does not.
    if (base::text::cp1250ToUtf8(base::text::utf8ToCp1250(one)) != one) return text.mid(i, length);
    i += length;
  }
  return {};
}

QString cp1250Refusal(const QString& character) {
  return QString::fromUtf8(
             "A(z) \"%1\" karakter nem szerepel a Windows-1250 kódlapban, ezért nem menthető: "
             "ide nem írható.")
      .arg(character);
}

}  // namespace base::ui
