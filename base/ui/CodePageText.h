// Text typed into a field whose value a document keeps in Windows-1250 (the
// worksheet's names and comments, the song's names): a character that code
// page lacks would be saved as "?" without a word. Such a character is
// refused where it is typed.
#pragma once

#include <QString>

namespace base::ui {

// The first character of text that Windows-1250 cannot hold; empty when it
// holds all of them.
QString characterOutsideCp1250(const QString& text);
// The refusal shown for that character.
QString cp1250Refusal(const QString& character);

}  // namespace base::ui
