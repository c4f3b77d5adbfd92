// The reason a system call failed, as the user reads it: Hungarian for the
// failures a user meets when opening and saving files, the system's own
// (English) text for the rare rest.
#pragma once

#include <string>

namespace base {

// Text for an errno value, UTF-8.
std::string systemErrorText(int err);

}  // namespace base
