// The main window asks its questions through the programs' one prompter.
#pragma once

#include "base/ui/Prompter.h"

namespace ide {

using base::ui::DialogPrompter;
using base::ui::Prompter;

}  // namespace ide
