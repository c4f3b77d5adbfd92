// The emulator's command line: switches written as "/" and one letter, and
// files to load. Parsing yields the steps in order; the program carries them
// out against the machine.
#pragma once

#include <string>
#include <vector>

namespace emu::host {

struct CommandLineStep {
  enum class Kind {
    Cartridge,      // /c file
    Disk,           // /d file: drive A
    BlackAndWhite,  // /f
    NoSound,        // /h
    IoCard,         // /iN file: slot N & 3
    Model,          // /mXX
    NoSync,         // /w
    Gdi,            // /x
    File,           // a file to load after booting the machine
    Autostart,      // /a [name]: from here on files load without their typed command
  };
  Kind kind;
  std::string path;  // Cartridge, Disk, IoCard, File
  int number = 0;    // IoCard slot, Model; Autostart: 1 when path is the new name
  bool operator==(const CommandLineStep&) const = default;
};

struct CommandLine {
  std::vector<CommandLineStep> steps;
  // Any switch keeps the stored media and black-and-white setting at exit.
  bool saveMediaSettings = true;
  // The autostart as it stands after the whole line (also a step, in order).
  bool autostartRequested = false;
  std::string autostartName;
};

// The model a "/m" text selects: "32" 0, "64" 2, "64p" 5, "64c" 3, else 2.
int modelFromSwitchText(const std::string& text);

// Whether an argument is a switch rather than a file name.
bool isSwitch(const std::string& arg);

// The program's usage, which --help prints: its switches and environment.
const char* commandLineUsage();

// args: the arguments after the program name.
CommandLine parse_command_line(const std::vector<std::string>& args);

}  // namespace emu::host
