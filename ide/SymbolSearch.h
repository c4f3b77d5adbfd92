// The symbol grid's filter and its label search, on the grid's names and
// kinds alone, so that the window only applies what they decide.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ide {

struct SymbolRow {
  std::string Name;  // UTF-8
  std::string Kind;  // "Konstans", "Cimke" or a structure type
};

// Which data rows stay visible under filter ("*text": anywhere in the name,
// else the name begins with it; letter case ignored). Nothing (no change)
// when a filter is typed while the grid holds only its one empty row.
std::optional<std::vector<bool>> LabelFilterVisibility(const std::vector<SymbolRow>& rows,
                                                       const std::string& filter,
                                                       bool hideConstants);

// The label search: the index of the first row from current on whose name
// matches answer ("*text": contains it, else the whole name), skipping the
// current row when it already matches; -1 when none does. No wrap-around.
int FindLabelRow(const std::vector<SymbolRow>& rows, int current, const std::string& answer);

}  // namespace ide
