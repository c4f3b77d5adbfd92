#include "ide/FrmAutoLinkerView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "asm/CSymbolLabel.h"
#include "base/Text.h"
#include "ide/FixedFont.h"

namespace ide {
namespace {

using ccomp::textutil::trim;

QString fromCp(const std::string& cp1250) {
  return QString::fromStdString(base::text::cp1250ToUtf8(cp1250));
}

// A filter rule shared by both grids: "*text" finds text anywhere, any
// other filter must begin the field; case is ignored.
bool filterMatches(const std::string& field, std::string filter) {
  const std::string f = base::text::lower(field);
  if (!filter.empty() && filter[0] == '*') {
    filter.erase(0, 1);
    return f.find(base::text::lower(filter)) != std::string::npos;
  }
  return f.compare(0, filter.size(), base::text::lower(filter)) == 0;
}

QTableWidget* makeGrid(const char* name, int columns) {
  auto* grid = new QTableWidget(1, columns);
  grid->setObjectName(name);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(20);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setWordWrap(false);
  // Selected rows in sky blue.
  QPalette pal = grid->palette();
  pal.setColor(QPalette::Highlight, QColor(0xA6, 0xCA, 0xF0));
  pal.setColor(QPalette::HighlightedText, Qt::black);
  grid->setPalette(pal);
  return grid;
}

QTableWidgetItem* cell(const QString& text, const QColor& fill) {
  auto* item = new QTableWidgetItem(text);
  item->setBackground(fill);
  return item;
}

}  // namespace

TFormAutoLinkerView::TFormAutoLinkerView(QWidget* owner) : QDialog(owner) {
  setObjectName("FormAutoLinkerView");
  setWindowTitle("Auto-linker funkciók");
  auto* layout = new QVBoxLayout(this);
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(new QLabel("Szűrés:"));
  CmbFilterField = new QComboBox;
  CmbFilterField->setObjectName("CmbFilterField");
  CmbFilterField->addItems({"Eljárás névben", "Leírásban", "Szerzők között"});
  TxtFilterText = new QLineEdit;
  TxtFilterText->setObjectName("TxtFilterText");
  connect(TxtFilterText, &QLineEdit::textChanged, this, &TFormAutoLinkerView::TxtFilterTextChange);
  filterRow->addWidget(TxtFilterText, 1);
  filterRow->addWidget(CmbFilterField);
  // The rows shown always follow the field chosen, not only after the next
  // change of the text.
  connect(CmbFilterField, &QComboBox::currentIndexChanged, this,
          &TFormAutoLinkerView::ApplyRoutineFilter);
  layout->addLayout(filterRow);

  Grid = makeGrid("Grid", 6);
  Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  connect(Grid, &QTableWidget::currentCellChanged, this, [this](int row) { GridSelectCell(row); });
  Grid->viewport()->installEventFilter(this);
  layout->addWidget(Grid, 1);

  PageControl1 = new QTabWidget;
  PageControl1->setObjectName("PageControl1");
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  auto* page1 = new QVBoxLayout(TabSheet1);
  Memo1 = new QPlainTextEdit;
  Memo1->setObjectName("Memo1");
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setFont(ConsolasFont());
  page1->addWidget(Memo1);
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName("TabSheet2");
  auto* page2 = new QVBoxLayout(TabSheet2);
  GridDef = makeGrid("GridDef", 4);
  connect(GridDef, &QTableWidget::currentCellChanged, this,
          [this](int row) { GridDefSelectCell(row); });
  GridDef->viewport()->installEventFilter(this);
  // The remark column reaches the grid's right edge at any window size.
  GridDef->horizontalHeader()->setStretchLastSection(true);
  page2->addWidget(GridDef);
  PageControl1->addTab(TabSheet1, "Leírás");
  PageControl1->addTab(TabSheet2, "Definiált konstansok");
  // At the right end of the tab row.
  PanelConstFilter = new QWidget;
  PanelConstFilter->setObjectName("PanelConstFilter");
  auto* constRow = new QHBoxLayout(PanelConstFilter);
  constRow->setContentsMargins(0, 0, 2, 0);
  constRow->addWidget(new QLabel("Szűrés a konstansok között:"));
  TxtConstFilter = new QLineEdit;
  TxtConstFilter->setObjectName("TxtConstFilter");
  connect(TxtConstFilter, &QLineEdit::textChanged, this,
          &TFormAutoLinkerView::TxtConstFilterChange);
  constRow->addWidget(TxtConstFilter);
  PageControl1->setCornerWidget(PanelConstFilter, Qt::TopRightCorner);
  PanelConstFilter->hide();
  connect(PageControl1, &QTabWidget::currentChanged, this,
          &TFormAutoLinkerView::PageControl1Change);
  layout->addWidget(PageControl1, 1);
  setTabOrder(TxtFilterText, CmbFilterField);
  resize(1241, 632);
}

void TFormAutoLinkerView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TFormAutoLinkerView::FormActivate() {
  PageControl1->setCurrentWidget(TabSheet1);
  PageControl1Change();
  CmbFilterField->setCurrentIndex(0);
  if (OnSetupGridColumns) {
    OnSetupGridColumns(Grid,
                       "15,-; 120,Eljárás; 300,Leírás; 120,Készítő / kategória; 200,Használata "
                       "C-ben; 120,Asm eljárás");
    OnSetupGridColumns(GridDef, "15,-; 250,Konstans neve; 100,Értéke; 300,Megjegyzés");
  }
  FillRoutineGrid();
  FillConstantGrid();
  FitLastConstantColumn();
}

void TFormAutoLinkerView::FillRoutineGrid() {
  Grid->clearContents();
  Grid->setCurrentCell(-1, -1);
  Grid->clearSelection();
  const int count = Linker ? static_cast<int>(Linker->Index.size()) : 0;
  Grid->setRowCount(std::max(count, 1));
  const QColor face = palette().color(QPalette::Button);
  for (int i = 0; i < count; ++i) {
    const ccomp::EDataIndex& e = Linker->Index[static_cast<size_t>(i)];
    const int c = e.BackColor;
    const QColor back(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    const std::string name(asmtext::CNameOfLabel(e.Name));
    Grid->setItem(i, 0, cell({}, face));
    Grid->setItem(i, 1, cell(fromCp(name), back));
    Grid->setItem(i, 2, cell(fromCp(ccomp::AutoLinker::FirstRemarkLine(e.Remark)), back));
    Grid->setItem(i, 3, cell(fromCp(e.Author), back));
    Grid->setItem(i, 4, cell(fromCp(e.Use), back));
    Grid->setItem(i, 5, cell(fromCp(e.Name), back));
  }
  ApplyRoutineFilter();
}

TFormAutoLinkerView::Constant TFormAutoLinkerView::ParseConstantLine(const std::string& line) {
  std::string text = line.size() > 5 ? line.substr(5) : std::string();
  size_t lead = 0;
  while (lead < text.size() && static_cast<unsigned char>(text[lead]) <= ' ') ++lead;
  text.erase(0, lead);
  std::replace(text.begin(), text.end(), '\t', ' ');
  Constant c;
  if (const size_t slash = text.find("//"); slash != std::string::npos) {
    c.Comment = trim(std::string_view(text).substr(slash + 2));
    text.erase(slash);
  }
  if (const size_t blank = text.find(' '); blank != std::string::npos) {
    c.Name = trim(std::string_view(text).substr(0, blank));
    c.Value = trim(std::string_view(text).substr(blank + 1));
  }
  if (const size_t plus = c.Value.find('+'); plus != std::string::npos) {
    long long a = 0, b = 0;
    // The linker refuses other values, so the value stays as written only
    // for a line it never took.
    if (ccomp::textutil::parseInt(trim(std::string_view(c.Value).substr(0, plus)), a) &&
        ccomp::textutil::parseInt(trim(std::string_view(c.Value).substr(plus + 1)), b))
      c.Value = std::to_string(a + b);
  }
  return c;
}

void TFormAutoLinkerView::FillConstantGrid() {
  GridDef->clearContents();
  GridDef->setCurrentCell(-1, -1);
  GridDef->clearSelection();
  SelectedDefRow = -1;
  const int count = Linker ? Linker->DefLinesCopy.count() : 0;
  GridDef->setRowCount(std::max(count, 1));
  const QColor face = palette().color(QPalette::Button);
  const QColor window = palette().color(QPalette::Base);
  for (int n = 0; n < count; ++n) {
    const Constant c = ParseConstantLine(Linker->DefLinesCopy[n]);
    GridDef->setItem(n, 0, cell({}, face));
    GridDef->setItem(n, 1, cell(fromCp(c.Name), window));
    GridDef->setItem(n, 2, cell(fromCp(c.Value), window));
    GridDef->setItem(n, 3, cell(fromCp(c.Comment), window));
    GridDef->setRowHidden(n, false);
  }
}

void TFormAutoLinkerView::FitLastConstantColumn() {
  int others = 0;
  for (int c = 0; c + 1 < GridDef->columnCount(); ++c) others += GridDef->columnWidth(c);
  GridDef->setColumnWidth(GridDef->columnCount() - 1,
                          std::max(0, GridDef->viewport()->width() - others - 4));
}

bool TFormAutoLinkerView::RoutineMatches(const ccomp::EDataIndex& entry, int field,
                                         const std::string& filter) {
  // Only routines with a C-callable name are listed.
  if (!asmtext::IsCSymbolLabel(entry.Name)) return false;
  if (filter.empty() || filter == "*") return true;
  const std::string& text = field == 1 ? entry.Remark : field == 2 ? entry.Author : entry.Name;
  if (field == 0 && filter[0] != '*' && base::text::toLower(filter[0]) != asmtext::kCSymbolPrefix)
    return filterMatches(text, asmtext::CSymbolLabel(filter));
  return filterMatches(text, filter);
}

bool TFormAutoLinkerView::ConstantMatches(const std::string& name, const std::string& filter) {
  return filter.empty() || filter == "*" || filterMatches(name, filter);
}

bool TFormAutoLinkerView::RoutineVisible(int entry) const {
  return Linker &&
         RoutineMatches(Linker->Index[static_cast<size_t>(entry)], CmbFilterField->currentIndex(),
                        base::text::utf8ToCp1250(TxtFilterText->text().toStdString()));
}

bool TFormAutoLinkerView::ConstantVisible(int row) const {
  const QTableWidgetItem* name = GridDef->item(row, 1);
  return ConstantMatches(base::text::utf8ToCp1250(name ? name->text().toStdString() : ""),
                         base::text::utf8ToCp1250(TxtConstFilter->text().toStdString()));
}

void TFormAutoLinkerView::ApplyRoutineFilter() {
  const int count = Linker ? static_cast<int>(Linker->Index.size()) : 0;
  for (int i = 0; i < count; ++i) Grid->setRowHidden(i, !RoutineVisible(i));
}

void TFormAutoLinkerView::ApplyConstantFilter() {
  const int count = Linker ? Linker->DefLinesCopy.count() : 0;
  for (int n = 0; n < count; ++n) GridDef->setRowHidden(n, !ConstantVisible(n));
}

std::string TFormAutoLinkerView::StripDocMarker(const std::string& line) {
  const size_t open = line.find("<<");
  return open != std::string::npos && line.find(">>") != std::string::npos ? line.substr(0, open)
                                                                           : line;
}

std::string TFormAutoLinkerView::DescriptionText(const ccomp::AutoLinker& linker, int entry) {
  using base::text::msg;
  const ccomp::EDataIndex& e = linker.Index[static_cast<size_t>(entry)];
  std::string text = "  " + ccomp::AutoLinker::FirstRemarkLine(e.Remark);
  text += msg("\r\n\r\n  Használata:\r\n    ") + e.Use;
  for (size_t start = e.Remark.find("\r\n"); start != std::string::npos;) {
    start += 2;
    const size_t end = e.Remark.find("\r\n", start);
    text += "\r\n    " + StripDocMarker(e.Remark.substr(start, end - start));
    start = end;
  }
  if (!e.List.empty()) {
    base::StringList names;
    ccomp::AutoLinker::SplitNameList(names, e.List);
    for (const std::string& name : names) {
      const int anchor = linker.FindDocAnchor(name);
      if (anchor < 0) continue;
      text += "\r\n\r\n";
      for (int i = anchor + 1; i < linker.LibraryLines.count(); ++i) {
        const std::string& line = linker.LibraryLines[i];
        if (!base::text::equalsIgnoreCase(std::string_view(line).substr(0, 5), ";rem:")) break;
        std::string doc = StripDocMarker(line.substr(5));
        for (size_t bar; (bar = doc.find('|')) != std::string::npos;) doc.replace(bar, 1, "\r\n");
        text += doc + "\r\n";
      }
    }
  }
  text += msg("\r\n\r\n  Készítő / kategória:\r\n\r\n    ") + e.Author;
  text += "\r\n\r\n  Library:\r\n\r\n    " + e.Version;
  return text;
}

void TFormAutoLinkerView::GridSelectCell(int row) {
  if (row < 0 || !Linker || row >= static_cast<int>(Linker->Index.size())) return;
  PageControl1->setCurrentWidget(TabSheet1);
  QString text = fromCp(DescriptionText(*Linker, row));
  text.replace("\r\n", "\n");
  Memo1->setPlainText(text);
}

void TFormAutoLinkerView::PageControl1Change() {
  const bool constants = PageControl1->currentWidget() == TabSheet2;
  PanelConstFilter->setVisible(constants);
  if (constants)
    TxtConstFilter->setFocus();
  else
    TxtFilterText->setFocus();
}

void TFormAutoLinkerView::GridDefDblClick() {
  if (SelectedDefRow < 0) return;
  const QTableWidgetItem* name = GridDef->item(SelectedDefRow, 1);
  QApplication::clipboard()->setText(name ? name->text() : QString());
  reject();
}

bool TFormAutoLinkerView::FormShortCut(int key) {
  if (key != Qt::Key_Escape) return false;
  accept();
  return true;
}

void TFormAutoLinkerView::keyPressEvent(QKeyEvent* event) {
  if (FormShortCut(event->key()))
    event->accept();
  else
    QDialog::keyPressEvent(event);
}

bool TFormAutoLinkerView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == GridDef->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    GridDefDblClick();
    return true;
  }
  // Without a current row the wheel does not scroll the routine grid down.
  if (watched == Grid->viewport() && event->type() == QEvent::Wheel &&
      static_cast<QWheelEvent*>(event)->angleDelta().y() < 0 && Grid->currentRow() < 0)
    return true;
  return QDialog::eventFilter(watched, event);
}

}  // namespace ide
