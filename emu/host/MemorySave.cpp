#include "emu/host/MemorySave.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <cstdio>

#include "base/Files.h"
#include "emu/machine/machine_host.h"
#include "emu/machine/tape_cas.h"

namespace emu::host {

namespace {
constexpr int kFieldLength = 5;
}

MemoryRangePanel::MemoryRangePanel(MemoryRangeTexts& texts, QWidget* parent)
    : QWidget(parent), texts_(texts) {
  startField = new QLineEdit(QString::fromStdString(texts.start));
  endField = new QLineEdit(QString::fromStdString(texts.end));
  startField->setObjectName("memoryRangeStart");
  endField->setObjectName("memoryRangeEnd");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel("Memóriatartomány:"));
  for (QLineEdit* field : {startField, endField}) {
    field->setMaxLength(kFieldLength);
    field->setFixedWidth(field->fontMetrics().horizontalAdvance("WWWWWW"));
  }
  layout->addWidget(startField);
  layout->addWidget(new QLabel("-"));
  layout->addWidget(endField);
  layout->addStretch();
}

MemoryRangePanel::~MemoryRangePanel() {
  texts_.start = startField->text().left(kFieldLength).toStdString();
  texts_.end = endField->text().left(kFieldLength).toStdString();
}

void cas_save_memory_command(const MemorySaveDialog& dialog,
                             const std::function<void(const std::string&)>& status) {
  const MemoryRangeTexts prefilled{machine::cas_save_start_text(), machine::cas_save_end_text()};
  MemoryRangeTexts range = prefilled;
  std::string name;
  if (!dialog(name, range)) return;
  // A field that is no hexadecimal number keeps its prefilled value.
  const uint16_t start =
      machine::cas_save_parse_field(range.start, machine::cas_save_parse_field(prefilled.start, 0));
  const uint16_t end =
      machine::cas_save_parse_field(range.end, machine::cas_save_parse_field(prefilled.end, 0));
  char text[160];
  if (end < start) {
    std::snprintf(text, sizeof text, "Hibás memóriatartomány: %04X-%04X.", start, end);
    status(text);
    return;
  }
  std::string why;
  if (!machine::cas_save_memory(name, start, end, &why))
    status(machine::not_saved_message(base::files::fileNameOf(name), why));
}

}  // namespace emu::host
