// The workbench program ended by a quit signal (SIGTERM, SIGINT, SIGHUP), as
// a session's end or a terminal's close ends it: it saves its session and
// settings as its close does, and a settings file that cannot be written is
// named on the standard error with the text the close shows in a box.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ChildProcess.h"
#include "base/Files.h"
#include "base/TempDir.h"
#include "tests/base/BuildPaths.h"

namespace {

using tvc::test::TempDir;

// Whether the process is the workbench (no longer the shell that starts it,
// which may catch the signal itself) and catches the signal (its handler is
// in place).
bool catches(pid_t pid, int signal) {
  std::ifstream name("/proc/" + std::to_string(pid) + "/comm");
  std::string command;
  if (!std::getline(name, command) || command != "quorvant") return false;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigCgt:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

// Starts the workbench on the offscreen platform with its settings in
// `ini`, its standard error going to `log`.
pid_t startWorkbench(const TempDir& dir, const std::string& ini, const std::string& log) {
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "QUORVANT_INI=" + ini,
                                  "HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.file("config"),
                                  "XDG_RUNTIME_DIR=" + dir.path()};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "QT_QPA_PLATFORM" && name != "QUORVANT_INI" && name != "HOME" &&
        name != "XDG_CONFIG_HOME" && name != "XDG_RUNTIME_DIR")
      env.push_back(entry);
  }
  return tvc::test::spawnProgram(
      {"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", tvc::test::binPath("quorvant"), log}, env);
}

TEST(WorkbenchProgram, AQuitSignalSavesTheSettingsOrSaysWhyNot) {
  enum class Settings {
    ReadOnly,
    Writable,
    Folder,  // unreadable: the start shows a box, and leaves the "file" alone
  };
  struct Case {
    const char* name;
    int signal;
    Settings settings;
  };
  const Case cases[] = {
      {"SIGTERM, settings read-only", SIGTERM, Settings::ReadOnly},
      {"SIGINT, settings read-only", SIGINT, Settings::ReadOnly},
      {"SIGHUP, settings read-only", SIGHUP, Settings::ReadOnly},
      {"SIGTERM, settings writable", SIGTERM, Settings::Writable},
      {"SIGTERM, a box of the start open", SIGTERM, Settings::Folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string ini = dir.file("Quorvant.ini"), log = dir.file("stderr.txt");
    const std::string settings = "[Settings]\r\nCompilerType=0\r\n";
    if (c.settings == Settings::Folder) {
      ASSERT_EQ(::mkdir(ini.c_str(), 0755), 0);
    } else {
      ASSERT_TRUE(base::files::writeFile(ini, settings));
    }
    if (c.settings == Settings::ReadOnly) {
      ASSERT_EQ(::chmod(ini.c_str(), 0444), 0);
    }
    const pid_t pid = startWorkbench(dir, ini, log);
    ASSERT_GT(pid, 0);
    // A loaded machine can take long to start the program: the signal goes
    // only once its handler is in place.
    if (!tvc::test::waitFor([&] { return catches(pid, c.signal); }, 120000)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      FAIL() << "the workbench does not take the signal";
    }
    ASSERT_EQ(::kill(pid, c.signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string said = base::files::readText(log).value_or("");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << said;
    switch (c.settings) {
      case Settings::ReadOnly:
        EXPECT_NE(said.find("Hiba a fájl írásakor: " + ini + ": "), std::string::npos) << said;
        EXPECT_EQ(base::files::readText(ini), settings);
        break;
      case Settings::Writable:
        EXPECT_EQ(said.find("Hiba"), std::string::npos) << said;
        EXPECT_NE(base::files::readText(ini).value_or("").find("[SheetFiles]"), std::string::npos);
        break;
      case Settings::Folder:
        EXPECT_TRUE(std::filesystem::is_directory(ini));
        break;
    }
  }
}

}  // namespace
