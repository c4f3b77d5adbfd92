#include "gfx/ui/GraphControls.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>

#include "base/Text.h"
#include "base/ui/CodePageText.h"
#include "gfx/Scene.h"

namespace gfx::ui {

QString fromAnsi(const std::string& s) {
  return QString::fromStdString(base::text::cp1250ToUtf8(s));
}

std::string toAnsi(const QString& s) { return base::text::utf8ToCp1250(s.toStdString()); }

bool takesCp1250Text(QLineEdit* field, const std::string& kept,
                     const std::function<void(const QString&)>& show) {
  const QString outside = base::ui::characterOutsideCp1250(field->text());
  if (outside.isEmpty()) return true;
  {
    const QSignalBlocker block(field);
    field->setText(fromAnsi(kept));
  }
  show(base::ui::cp1250Refusal(outside));
  return false;
}

QPushButton* namedButton(const char* name, const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  return b;
}

QGridLayout* makeListButtons(const QString& kind, const QStringList& captions, QWidget* parent,
                             QPushButton*& add, QPushButton*& clone, QPushButton*& del,
                             QPushButton*& up, QPushButton*& down) {
  const char* roles[] = {"New", "Clone", "Del", "Up", "Down"};
  QPushButton** buttons[] = {&add, &clone, &del, &up, &down};
  const QStringList texts = captions + QStringList{" ▲", " ▼"};
  for (int i = 0; i < 5; ++i) {
    *buttons[i] = new QPushButton(texts.value(i), parent);
    (*buttons[i])->setObjectName(QString("Btn") + kind + roles[i]);
  }
  auto* layout = new QGridLayout;
  layout->addWidget(add, 0, 0);
  layout->addWidget(clone, 0, 1, 1, 2);
  layout->addWidget(del, 1, 0);
  layout->addWidget(up, 1, 1);
  layout->addWidget(down, 1, 2);
  return layout;
}

QCheckBox* namedCheck(const char* name, const QString& caption, QWidget* parent) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(name);
  c->setLayoutDirection(Qt::RightToLeft);
  return c;
}

void setItemCount(QListWidget* list, int count) {
  const QSignalBlocker block(list);
  while (list->count() > count) delete list->takeItem(list->count() - 1);
  while (list->count() < count) list->addItem(QString());
}

void filterNumberBox(QLineEdit* box, bool allowMinus) {
  const QString kept = QString::fromStdString(FilterDigits(box->text().toStdString(), allowMinus));
  if (kept != box->text()) {
    const QSignalBlocker block(box);
    box->setText(kept);
    box->setCursorPosition(int(kept.size()));
  }
}

void silenceChildren(QObject* parent) {
  for (QObject* child : parent->findChildren<QObject*>()) child->blockSignals(true);
}

void fitColumns(QTableWidget* grid) {
  int width = grid->verticalHeader()->sizeHint().width() + 2 * grid->frameWidth() +
              grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
  for (int c = 0; c < grid->columnCount(); ++c) width += grid->columnWidth(c);
  grid->setMinimumWidth(width);
}

void makeRowsDraggable(QTableWidget* grid, std::function<void(int, int)> moved) {
  QHeaderView* header = grid->verticalHeader();
  header->show();
  header->setSectionsMovable(true);
  QObject::connect(header, &QHeaderView::sectionMoved, grid,
                   [header, moved](int, int from, int to) {
                     {
                       const QSignalBlocker block(header);
                       header->moveSection(to, from);
                     }
                     if (from != to && moved) moved(from + 1, to + 1);
                   });
}

GridCellEditor::GridCellEditor(const char* name, QTableWidget* grid)
    : QLineEdit(grid->viewport()), Grid(grid) {
  setObjectName(name);
  setFrame(false);
  hide();
  connect(this, &QLineEdit::textChanged, this,
          [this] { filterNumberBox(this, AllowMinus && AllowMinus()); });
}

void GridCellEditor::openOver(int row, int column) {
  const QRect cell = Grid->visualRect(Grid->model()->index(row, column));
  setGeometry(cell.left() + 1, cell.top() + 2, cell.width(), cell.height() - 1);
  const QTableWidgetItem* item = Grid->item(row, column);
  setText(item ? item->text() : QString());
  show();
  setFocus();
}

// The focus goes back to the grid before the editor hides: a focused widget
// that hides hands the focus on as Tab would, and the grid takes that as a
// step to the next cell, which would make the edit land there.
void GridCellEditor::dismiss() {
  if (hasFocus()) Grid->setFocus(Qt::OtherFocusReason);
  hide();
}

void GridCellEditor::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    dismiss();
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    dismiss();
    if (OnCommit) OnCommit();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

QTableWidget* makeRowGrid(const char* name, int columns, QWidget* parent, QBoxLayout* layout,
                          const std::function<void(QTableWidget*)>& setupColumns,
                          const char* editorName, GridCellEditor*& editor) {
  auto* grid = new QTableWidget(parent);
  grid->setObjectName(name);
  grid->setColumnCount(columns);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->verticalHeader()->setDefaultSectionSize(18);
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  setupColumns(grid);
  editor = new GridCellEditor(editorName, grid);
  layout->addWidget(grid, 1);
  fitColumns(grid);
  return grid;
}

}  // namespace gfx::ui
