// The assembly label of a C function or global object: "q" and its C name,
// letter case kept ("qmain"). The compilers write it, the routine library
// names its C-callable routines so, and data exported for a C program carries
// it, so that C code can name the data. Names are CP1250.
#pragma once

#include <string>
#include <string_view>

namespace asmtext {

inline constexpr char kCSymbolPrefix = 'q';

inline std::string CSymbolLabel(std::string_view cName) {
  std::string label(1, kCSymbolPrefix);
  label.append(cName);
  return label;
}

// True for a label of that form.
inline bool IsCSymbolLabel(std::string_view label) {
  return !label.empty() && label.front() == kCSymbolPrefix;
}

// The C name a label stands for; another label comes back as it is.
inline std::string_view CNameOfLabel(std::string_view label) {
  return IsCSymbolLabel(label) ? label.substr(1) : label;
}

}  // namespace asmtext
