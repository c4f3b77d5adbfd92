// The text of the register panel: the register template filled with the
// items of a stop's register report and the bytes of the memory mirror.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ide::debug {

// The template's 13 lines, CR LF between them.
extern const char* const DebugRegisterTemplate;

// What paging register value p maps into the four 16 KB pages:
// "SYS,U1,VID,CART" and the like.
std::string PageNames(uint8_t p, int page);

// The template with every field empty (blank where each value goes), for the
// panel before the first stop.
std::string EmptyRegisters(std::string_view templateText);

// report: the BREAK line from its sixth character on (the register items,
// " Mem:" and the memory letters). mirror: the 65536 bytes of the target's
// RAM as decoded from the same line.
std::string FormatRegisters(std::string_view templateText, std::string_view report,
                            std::span<const uint8_t> mirror);

}  // namespace ide::debug
