// The accented Hungarian letters of code page 1250 and their codes in the
// target machine's character set. Used by assembler strings and character
// constants and by the C compilers' character literals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Á É Í Ó Ö Ő Ú Ü Ű map to 80h..88h, their small letters to 90h..98h; every
// other byte maps to itself.
uint8_t HungarianToTargetChar(uint8_t cp1250);
std::string HungarianToTargetString(std::string_view cp1250);
