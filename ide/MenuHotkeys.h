// Alt letters for menus whose captions are written without them: each item
// that has none gets the first free letter or digit of its caption, as the
// user expects of a menu bar on every desktop.
#pragma once

class QWidget;

namespace ide {

// The items of a menu bar or menu, and of every menu beneath it, get a letter
// that no sibling uses. Items that already carry one keep it; items whose name
// begins with "Recent" (file paths), hidden items and separators get none.
void AssignMenuHotkeys(QWidget* menuOrBar);

}  // namespace ide
