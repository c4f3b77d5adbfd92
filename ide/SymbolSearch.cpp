#include "ide/SymbolSearch.h"

#include "base/Text.h"

namespace ide {
namespace {

// Names may hold accented letters: they are folded in the assembler's own
// character set, as it compares names.
std::string folded(const std::string& utf8) {
  return base::text::lower(base::text::utf8ToCp1250(utf8));
}

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::optional<std::vector<bool>> LabelFilterVisibility(const std::vector<SymbolRow>& rows,
                                                       const std::string& filter,
                                                       bool hideConstants) {
  std::vector<bool> visible(rows.size(), true);
  const auto hideConstant = [&](size_t i) {
    if (hideConstants && rows[i].Kind == "Konstans") visible[i] = false;
  };
  if (filter.empty()) {
    for (size_t i = 0; i < rows.size(); ++i) hideConstant(i);
    return visible;
  }
  if (rows.empty() || (rows.size() == 1 && rows[0].Name.empty())) return std::nullopt;
  const bool anywhere = filter[0] == '*';
  const std::string text = folded(anywhere ? filter.substr(1) : filter);
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string name = folded(rows[i].Name);
    visible[i] = anywhere ? name.find(text) != std::string::npos : name.rfind(text, 0) == 0;
    hideConstant(i);
  }
  return visible;
}

int FindLabelRow(const std::vector<SymbolRow>& rows, int current, const std::string& answer) {
  const bool anywhere = trimmed(answer).rfind('*', 0) == 0;
  const std::string text = folded(anywhere ? answer.substr(answer.find('*') + 1) : answer);
  const auto matches = [&](int i) {
    const std::string name = folded(rows[static_cast<size_t>(i)].Name);
    return anywhere ? name.find(text) != std::string::npos : name == text;
  };
  const int count = static_cast<int>(rows.size());
  int start = current < 0 ? 0 : current;
  if (start < count && matches(start)) ++start;
  for (int i = start; i < count; ++i)
    if (matches(i)) return i;
  return -1;
}

}  // namespace ide
