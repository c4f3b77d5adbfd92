#include "emu/host/CommandLine.h"

#include <cstdio>

#include "base/Files.h"

namespace emu::host {

int modelFromSwitchText(const std::string& text) {
  if (text == "32") return 0;
  if (text == "64p") return 5;
  if (text == "64c") return 3;
  return 2;
}

bool isSwitch(const std::string& arg) {
  // Absolute paths begin with "/" too: a switch is "/" and a letter with its
  // text, never holding another "/", and never an existing file.
  return !arg.empty() && arg[0] == '/' && arg.find('/', 1) == std::string::npos &&
         !base::files::isRegularFile(arg);
}

const char* commandLineUsage() {
  return "usage: vextrel [SWITCH | FILE]...\n"
         "The TV Computer emulator. Each FILE is loaded after the boot, in order, by its\n"
         "extension (a CAS program is loaded into memory and RUN typed).\n"
         "  /mXX        the model: /m32, /m64, /m64c, /m64p (any other text /m64)\n"
         "  /c FILE     a cartridge\n"
         "  /d FILE     a disk image in drive A\n"
         "  /iN FILE    a card ROM in expansion slot N (0-3)\n"
         "  /a [NAME]   the files after it load without typing their command; after the\n"
         "              whole line LOAD\"NAME\" is typed (LOAD\"*\" when /a ends the line)\n"
         "  /f          black and white\n"
         "  /h          no sound\n"
         "  /w          no speed sync (the machine runs as fast as it can)\n"
         "  /x          the picture drawn without OpenGL\n"
         "  --help      print this and exit\n"
         "With any switch on the line the media and black-and-white settings are not saved\n"
         "at exit.\n"
         "Environment:\n"
         "  VEXTREL_DEBUGLINK_PORT   the debug link's port (default 1968), as the workbench's\n";
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  using Kind = CommandLineStep::Kind;
  CommandLine cl;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!isSwitch(arg)) {
      cl.steps.push_back({Kind::File, arg, 0});
      continue;
    }
    cl.saveMediaSettings = false;
    const char letter = arg.size() > 1 ? arg[1] : '\0';
    const bool hasNext = i + 1 < args.size();
    switch (letter) {
      case 'a':
        cl.autostartRequested = true;
        if (!hasNext) {
          cl.autostartName.assign(1, '*');
          cl.steps.push_back({Kind::Autostart, cl.autostartName, 1});
        } else if (args[i + 1].size() < 260) {
          cl.autostartName = args[++i];
          cl.steps.push_back({Kind::Autostart, cl.autostartName, 1});
        } else {
          cl.steps.push_back({Kind::Autostart, "", 0});
        }
        break;
      case 'c':
        if (hasNext) cl.steps.push_back({Kind::Cartridge, args[++i], 0});
        break;
      case 'd':
        if (hasNext) cl.steps.push_back({Kind::Disk, args[++i], 0});
        break;
      case 'i':
        if (hasNext) {
          unsigned slot = 0;
          if (std::sscanf(arg.c_str(), "/i%u", &slot) != 1) slot = 0;
          cl.steps.push_back({Kind::IoCard, args[++i], static_cast<int>(slot & 3)});
        }
        break;
      case 'f':
        cl.steps.push_back({Kind::BlackAndWhite, "", 0});
        break;
      case 'h':
        cl.steps.push_back({Kind::NoSound, "", 0});
        break;
      case 'm':
        cl.steps.push_back({Kind::Model, "", modelFromSwitchText(arg.substr(2))});
        break;
      case 'w':
        cl.steps.push_back({Kind::NoSync, "", 0});
        break;
      case 'x':
        cl.steps.push_back({Kind::Gdi, "", 0});
        break;
      default:
        break;
    }
  }
  return cl;
}

}  // namespace emu::host
