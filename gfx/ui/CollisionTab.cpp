#include "gfx/ui/CollisionTab.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/Text.h"
#include "gfx/ui/FrmGraphEditor.h"
#include "gfx/ui/GraphControls.h"

namespace gfx::ui {

CollisionTab::CollisionTab(Worksheet& sheet, TFrameGraphEditor& frame, QWidget* parent)
    : QWidget(parent), Table(sheet), Sheet(sheet), Frame(frame) {
  auto* holder = new QHBoxLayout(this);
  holder->setObjectName("PanelTazmorTableHolder");
  GridTazmor = new QTableWidget(this);
  GridTazmor->setObjectName("GridTazmor");
  GridTazmor->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridTazmor->horizontalHeader()->hide();
  GridTazmor->verticalHeader()->hide();
  GridTazmor->horizontalHeader()->setDefaultSectionSize(80);
  GridTazmor->verticalHeader()->setDefaultSectionSize(18);
  holder->addWidget(GridTazmor, 1);
  auto* side = new QVBoxLayout;
  ImageTazmor = new IndexImageView(this);
  ImageTazmor->setObjectName("ImageTazmor");
  ImageTazmor->setFixedSize(512, 480);
  side->addWidget(ImageTazmor);
  LblTazmorTableDist = new QLabel(this);
  LblTazmorTableDist->setObjectName("LblTazmorTableDist");
  side->addWidget(LblTazmorTableDist);
  auto* buttons = new QHBoxLayout;
  buttons->setObjectName("PnlTazmorTableBtnHolder");
  auto add = [&](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(name);
    buttons->addWidget(b);
    return b;
  };
  BtnTazmorTableAddRow = add("BtnTazmorTableAddRow", "Új sor");
  BtnTazmorTableDelRow = add("BtnTazmorTableDelRow", "Sor törlése");
  BtnTazmorTableDelCol = add("BtnTazmorTableDelCol", "Del. col");
  BtnTazmorTableDelCol->hide();
  BtnTazmorTableSave = add("BtnTazmorTableSave", "Kimentés");
  BtnTazmorTableLoad = add("BtnTazmorTableLoad", "Betöltés");
  BtnTazmorTableFrom = add("BtnTazmorTableFrom", "x1 - től");
  BtnTazmorTableTo = add("BtnTazmorTableTo", "x2 - ig");
  BtnTazmorTableExport = add("BtnTazmorTableExport", "Export");
  BtnTazmorTableEll = add("BtnTazmorTableEll", "Ellenöriz");
  BtnTazmorTableDelCell = add("BtnTazmorTableDelCell", "Nincs találat");
  side->addLayout(buttons);
  side->addStretch(1);
  holder->addLayout(side);

  Table.InitCollisionTable();

  connect(GridTazmor, &QTableWidget::currentCellChanged, this, [this](int row, int col) {
    if (row < 0 || col < 0) return;
    std::string error;
    report(Table.SelectCell(row, col, &error), error);
    RenderCollisionView();
  });
  ImageTazmor->OnMouseDown = [this](QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    std::string error;
    report(Table.MouseDown(p.x() / 4, p.y() / 2, &error), error);
  };
  ImageTazmor->OnMouseMove = [this](QMouseEvent* e) {
    if (Table.CollisionGrab < 0) return;
    std::string error;
    report(Table.MouseMove(e->position().toPoint().x() / 4, &error), error);
    RenderCollisionView();
  };
  ImageTazmor->OnMouseUp = [this](QMouseEvent*) { Table.MouseUp(); };
  auto cellButton = [this](void (CollisionTable::*what)()) {
    return [this, what] {
      (Table.*what)();
      RefreshGrid();
    };
  };
  connect(BtnTazmorTableFrom, &QPushButton::clicked, this, cellButton(&CollisionTable::FromClick));
  connect(BtnTazmorTableTo, &QPushButton::clicked, this, cellButton(&CollisionTable::ToClick));
  connect(BtnTazmorTableDelCell, &QPushButton::clicked, this,
          cellButton(&CollisionTable::DelCellClick));
  connect(BtnTazmorTableDelRow, &QPushButton::clicked, this,
          cellButton(&CollisionTable::DelRowClick));
  connect(BtnTazmorTableAddRow, &QPushButton::clicked, this, [this] {
    if (Table.AddRowClick(Sheet.SelectedSprite)) RefreshGrid();
  });
  connect(BtnTazmorTableDelCol, &QPushButton::clicked, this, [this] {
    if (Table.CollisionCol > 0) Table.DeleteCollisionColumn(Table.CollisionCol);
    RefreshGrid();
  });
  auto choose = [this](bool save) {
    if (OnChooseTableFile) return OnChooseTableFile(save);
    const QString filter = QString::fromUtf8("Tazmor ütközés tábla (*.TazmorTable)");
    return save ? QFileDialog::getSaveFileName(this, QString(), QString(), filter)
                : QFileDialog::getOpenFileName(this, QString(), QString(), filter);
  };
  connect(BtnTazmorTableSave, &QPushButton::clicked, this, [this, choose] {
    const QString path = choose(true);
    if (path.isEmpty()) return;
    std::string error;
    report(Table.SaveTable(path.toStdString(), &error), error);
  });
  connect(BtnTazmorTableLoad, &QPushButton::clicked, this, [this, choose] {
    const QString path = choose(false);
    if (path.isEmpty()) return;
    std::string error;
    report(Table.LoadTable(path.toStdString(), &error), error);
    RefreshGrid();
  });
  connect(BtnTazmorTableExport, &QPushButton::clicked, this, [this] {
    std::string text, error;
    const bool ok = Table.ExportCollisionTable(text, &error);
    RefreshGrid();
    report(ok, error);
    if (ok)
      QGuiApplication::clipboard()->setText(QString::fromStdString(base::text::cp1250ToUtf8(text)));
  });
  connect(BtnTazmorTableEll, &QPushButton::clicked, this, [this] {
    std::string error;
    report(Table.CheckCells(&error), error);
  });
  RefreshGrid();
  RenderCollisionView();
}

void CollisionTab::report(bool ok, const std::string& error) {
  if (!ok && !error.empty())
    Frame.showMessage(QString::fromStdString(base::text::cp1250ToUtf8(error)));
}

void CollisionTab::RefreshGrid() {
  const QSignalBlocker block(GridTazmor);
  GridTazmor->setRowCount(Table.RowCount());
  GridTazmor->setColumnCount(Table.ColCount());
  for (int r = 0; r < Table.RowCount(); ++r)
    for (int c = 0; c < Table.ColCount(); ++c) {
      auto* item = new QTableWidgetItem(
          QString::fromStdString(base::text::cp1250ToUtf8(Table.Cells[size_t(r)][size_t(c)])));
      if (r == 0 || c == 0) item->setBackground(palette().button());
      GridTazmor->setItem(r, c, item);
    }
  LblTazmorTableDist->setText(QString::number(Table.Distance()));
}

void CollisionTab::RenderCollisionView() {
  ImageTazmor->setPicture(PaintIndexBuffer(Table.CollisionCanvas, Sheet.PaletteBGR));
  LblTazmorTableDist->setText(QString::number(Table.Distance()));
}

// The controls go after the members their handlers use: they stay silent.
CollisionTab::~CollisionTab() { silenceChildren(this); }

}  // namespace gfx::ui
