// Qt's own texts (standard buttons, file dialogs, context menus, its error
// messages) in Hungarian, as the rest of the programs speak.
#pragma once

class QCoreApplication;

namespace base::ui {

// Installs Qt's Hungarian translation of its own widgets on the application,
// whatever the desktop's locale. Returns false, and changes nothing, when the
// translation is not installed: Qt then keeps its English texts.
bool installQtHungarian(QCoreApplication& app);

}  // namespace base::ui
