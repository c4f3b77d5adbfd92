#include "emu/host/Dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>

namespace emu::host {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

bool parseUnsigned(const std::string& text, uint64_t& out) {
  const char* b = text.data();
  const char* e = b + text.size();
  while (b < e && *b == ' ') ++b;
  auto [p, ec] = std::from_chars(b, e, out);
  return ec == std::errc() && p != b;
}

// OK and a cancel button (cancelText) that accept and reject the dialog.
QDialogButtonBox* okCancelButtons(QDialog* dialog, const char* cancelText) {
  auto* buttons = new QDialogButtonBox;
  buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
  buttons->addButton(cancelText, QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}
}  // namespace

int startupPatternFromText(const std::string& text) {
  if (text == "Random") return -1;
  uint64_t v = 0;
  if (!parseUnsigned(text, v)) return 0;
  return static_cast<int>(std::min<uint64_t>(v, 255));
}

uint32_t speedFromText(const std::string& text) {
  uint64_t v = 0;
  if (!parseUnsigned(text, v)) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu));
}

ConfigDialog::ConfigDialog(const MachineConfig& initial, std::function<bool(std::string&)> browse,
                           QWidget* parent)
    : QDialog(parent), cfg_(initial) {
  setWindowTitle("Gép konfiguráció");
  auto* group = new QGroupBox;
  standardButton = new QRadioButton("&Standard konfiguráció");
  customButton = new QRadioButton("&Saját konfiguráció");
  modelList = new QComboBox;
  modelList->addItems({"TVC 32 / BASIC 1.2", "TVC 32 + 32 / BASIC 1.2", "TVC 64 / BASIC 1.2",
                       "TVC 64+ / Cirill BASIC 1.2", "TVC 64+ / BASIC 2.1", "TVC 64+ / BASIC 2.2"});
  sysList = new QComboBox;
  sysList->addItems({"SYS ROM 1.2", "SYS ROM 2.1", "SYS ROM 2.2", "<...Saját SYS ROM...>"});
  extList = new QComboBox;
  extList->addItems({"EXT ROM 1.x", "EXT ROM 2.x", "<...Saját EXT ROM...>"});
  ramList = new QComboBox;
  ramList->addItems({"32 kbyte", "32+32 kbyte", "64 kbyte", "64+ kbyte"});
  startupBox = new QComboBox;
  startupBox->setEditable(true);
  startupBox->addItems({"Random", "0", "32", "255"});
  cpuMultiplier = new QComboBox;
  speedBox = new QComboBox;
  speedBox->setEditable(true);
  speedBox->addItems({"500", "300", "200", "100", "50", "25", "10"});
  sysPath = new QLineEdit(q(cfg_.sysRomPath));
  extPath = new QLineEdit(q(cfg_.extRomPath));
  sysBrowse = new QPushButton("...");
  extBrowse = new QPushButton("...");

  auto* form = form_ = new QFormLayout(group);
  form->addRow(standardButton, modelList);
  form->addRow(customButton);
  auto pathRow = [](QLineEdit* e, QPushButton* b) {
    auto* h = new QHBoxLayout;
    h->addWidget(e);
    h->addWidget(b);
    return h;
  };
  form->addRow("&SYS ROM", sysList);
  form->addRow("", pathRow(sysPath, sysBrowse));
  form->addRow("&EXT ROM", extList);
  form->addRow("", pathRow(extPath, extBrowse));
  form->addRow("&RAM méret", ramList);
  form->addRow("S&tartup minta", startupBox);
  form->addRow("&CPU szorzó ( × )", cpuMultiplier);
  form->addRow("&Sebesség (%)", speedBox);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(okCancelButtons(this, "&Mégsem"));

  speedBox->setCurrentText(q(cfg_.speedText));
  startupBox->setCurrentText(q(cfg_.startupText));
  sysList->setCurrentIndex(std::clamp(cfg_.sysRom, 0, 3));
  extList->setCurrentIndex(std::clamp(cfg_.extRom, 0, 2));
  ramList->setCurrentIndex(std::clamp(cfg_.ramSize, 0, 3));
  const bool custom = cfg_.model == 6;
  (custom ? customButton : standardButton)->setChecked(true);
  if (!custom) modelList->setCurrentIndex(std::clamp(cfg_.model, 0, 5));
  config_dialog_enable_custom(custom);

  connect(standardButton, &QRadioButton::clicked, this, [this] {
    config_dialog_enable_custom(false);
    cfg_.model = cfg_.standardModel;
    modelList->setCurrentIndex(cfg_.model);
  });
  connect(customButton, &QRadioButton::clicked, this, [this] {
    config_dialog_enable_custom(true);
    if (cfg_.model != 6) cfg_.standardModel = cfg_.model;
    cfg_.model = 6;
  });
  connect(modelList, &QComboBox::activated, this, [this](int i) { cfg_.model = i; });
  connect(sysList, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i != cfg_.sysRom) cfg_.sysRom = i, cfg_.changed = true;
    config_dialog_enable_custom(true);
  });
  connect(extList, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i != cfg_.extRom) cfg_.extRom = i, cfg_.changed = true;
    config_dialog_enable_custom(true);
  });
  connect(ramList, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i != cfg_.ramSize) cfg_.ramSize = i, cfg_.changed = true;
  });
  auto browseInto = [browse](QLineEdit* field) {
    std::string name;
    if (browse && browse(name)) field->setText(q(name));
  };
  connect(sysBrowse, &QPushButton::clicked, this, [this, browseInto] { browseInto(sysPath); });
  connect(extBrowse, &QPushButton::clicked, this, [this, browseInto] { browseInto(extPath); });
}

void ConfigDialog::config_dialog_enable_custom(bool custom) {
  // The custom lists and their labels; the CPU multiplier list follows them
  // although it offers nothing.
  for (QComboBox* list : {sysList, extList, ramList, cpuMultiplier}) {
    list->setEnabled(custom);
    if (QWidget* label = form_->labelForField(list)) label->setEnabled(custom);
  }
  modelList->setEnabled(!custom);
  const bool sysOwn = custom && sysList->currentIndex() == 3;
  const bool extOwn = custom && extList->currentIndex() == 2;
  sysPath->setEnabled(sysOwn);
  sysBrowse->setEnabled(sysOwn);
  extPath->setEnabled(extOwn);
  extBrowse->setEnabled(extOwn);
}

void ConfigDialog::accept() {
  // The model may have been chosen with the keyboard (no activation signal).
  if (standardButton->isChecked()) cfg_.model = modelList->currentIndex();
  cfg_.sysRomPath = s(sysPath->text());
  cfg_.extRomPath = s(extPath->text());
  cfg_.speedText = s(speedBox->currentText());
  cfg_.startupText = s(startupBox->currentText());
  QDialog::accept();
}

VideoDialog::VideoDialog(DisplayAdjust& values, std::function<void()> changed, QWidget* parent)
    : QDialog(parent), values_(values), confirmed_(values), changed_(std::move(changed)) {
  setWindowTitle("Videobeállítások");
  auto* form = new QFormLayout;
  const char* labels[5] = {"Színtelítettség", "Fényerő", "Kontraszt", "Gamma",
                           "Interlaced sor fényerő"};
  for (int row = 0; row < 5; ++row) {
    sliders[row] = new QSlider(Qt::Horizontal);
    sliders[row]->setRange(0, 100);
    sliders[row]->setPageStep(7);
    fields[row] = new QLineEdit;
    fields[row]->setMaxLength(3);
    fields[row]->setFixedWidth(40);
    auto* h = new QHBoxLayout;
    h->addWidget(sliders[row]);
    h->addWidget(fields[row]);
    form->addRow(labels[row], h);
    connect(sliders[row], &QSlider::valueChanged, this,
            [this, row](int v) { sliderMoved(row, v); });
    connect(fields[row], &QLineEdit::textEdited, this,
            [this, row](const QString& t) { fieldEdited(row, t); });
  }
  auto* defaultsButton = new QPushButton("&Alapeset");
  auto* ok = new QPushButton("&OK");
  auto* cancel = new QPushButton("&Cancel");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(defaultsButton);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  connect(defaultsButton, &QPushButton::clicked, this, &VideoDialog::defaults);
  connect(ok, &QPushButton::clicked, this, [this] {
    confirmed_ = values_;
    if (changed_) changed_();
    hide();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    restoreConfirmed();
    hide();
  });
  video_dialog_load_controls();
}

uint32_t& VideoDialog::value(int row) {
  switch (row) {
    case 0:
      return values_.saturation;
    case 1:
      return values_.brightness;
    case 2:
      return values_.contrast;
    case 3:
      return values_.gamma;
    default:
      return values_.interlaceShade;
  }
}

void VideoDialog::openWith() {
  if (!isVisible()) confirmed_ = values_;
  video_dialog_load_controls();
}

void VideoDialog::video_dialog_load_controls() {
  loading_ = true;
  for (int row = 0; row < 5; ++row) {
    sliders[row]->setValue(static_cast<int>(value(row)));
    fields[row]->setText(QString::number(value(row)));
  }
  loading_ = false;
}

void VideoDialog::restoreConfirmed() {
  values_ = confirmed_;
  video_dialog_load_controls();
  if (changed_) changed_();
}

void VideoDialog::sliderMoved(int row, int position) {
  if (loading_) return;
  value(row) = static_cast<uint32_t>(std::clamp(position, 0, 100));
  fields[row]->setText(QString::number(value(row)));
  if (changed_) changed_();
}

void VideoDialog::fieldEdited(int row, const QString& text) {
  uint64_t v = 0;
  if (!parseUnsigned(s(text), v)) v = 0;
  if (v > 100) {
    v = 100;
    fields[row]->setText("100");
  }
  value(row) = static_cast<uint32_t>(v);
  loading_ = true;
  sliders[row]->setValue(static_cast<int>(v));
  loading_ = false;
  if (changed_) changed_();
}

void VideoDialog::defaults() {
  values_ = DisplayAdjust{};
  video_dialog_load_controls();
  if (changed_) changed_();
}

TapeDialog::TapeDialog(int level, const std::string& folder, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Magnóbeállítások");
  auto* folderGroup = new QGroupBox("TTP folder");
  folderField = new QLineEdit(q(folder));
  auto* browse = new QPushButton("..");
  auto* fh = new QHBoxLayout(folderGroup);
  fh->addWidget(folderField);
  fh->addWidget(browse);
  auto* headGroup = new QGroupBox("Fejbeállítás");
  slider = new QSlider(Qt::Horizontal);
  slider->setRange(0, 127);
  slider->setPageStep(7);
  levelField = new QSpinBox;
  levelField->setRange(0, 127);
  levelField->setReadOnly(true);
  levelField->setButtonSymbols(QAbstractSpinBox::NoButtons);
  auto* text = new QLabel(
      "Itt állítható be a beolvasott WAV minta komparálási szintje. A beállított értékhez "
      "képest detektálja a magnóemulációs programrész a bemenet fel és lefutó éleit. Az "
      "alapérték 0, változtatni akkor érdemes, ha a minta nagyon túlvezérelt és/vagy zajos.");
  text->setWordWrap(true);
  auto* hv = new QVBoxLayout(headGroup);
  auto* hh = new QHBoxLayout;
  hh->addWidget(slider);
  hh->addWidget(levelField);
  hv->addLayout(hh);
  hv->addWidget(text);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(folderGroup);
  layout->addWidget(headGroup);
  layout->addWidget(okCancelButtons(this, "&Cancel"));
  slider->setValue(std::clamp(level, 0, 127));
  levelField->setValue(slider->value());
  connect(slider, &QSlider::valueChanged, levelField, &QSpinBox::setValue);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString dir = QFileDialog::getExistingDirectory(this, QString(), folderField->text());
    if (!dir.isEmpty()) folderField->setText(dir);
  });
}

int TapeDialog::level() const { return levelField->value() & 127; }
std::string TapeDialog::folder() const { return s(folderField->text()).substr(0, 260); }

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("A programról");
  auto* icon = new QLabel;
  icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
  auto* title = new QLabel("Vextrel\n Videoton TV Computer\n Emulátor v1.3.1");
  auto* second = new QLabel("A TVC fejlesztőkészlet emulátora.");
  auto* third = new QLabel(QString("GCC %1.%2, Qt %3, %4")
                               .arg(__GNUC__)
                               .arg(__GNUC_MINOR__)
                               .arg(qVersion())
                               .arg(QSysInfo::buildCpuArchitecture()));
  auto* ok = new QPushButton("OK");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addWidget(title, 1);
  layout->addLayout(top);
  layout->addWidget(second);
  layout->addWidget(third);
  layout->addWidget(ok, 0, Qt::AlignRight);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace emu::host
