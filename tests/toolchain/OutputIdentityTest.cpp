// Two outputs of one run aimed at the same file that does not exist yet, by
// other names (a bind mount of the folder, a symbolic link to it, a
// descriptor of it under /proc/self/fd): the run is refused before either is
// written. Beside them, the same runs with outputs of their own files,
// which write both.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "base/Files.h"
#include "base/TempDir.h"
#include "tests/base/BuildPaths.h"

namespace {

using tvc::test::TempDir;

// How the second name B leads to the folder A.
enum class SecondName { BindMount, Link, OpenFolder };

struct IdentityCase {
  std::string name;
  SecondName second;
  std::string command;  // A is the folder, B its second name
  int status;
  std::string says;             // in the output
  std::set<std::string> files;  // the folder afterwards
};

// Whether this process may make a mount namespace of its own and bind a
// folder there.
bool canBindMount() {
  TempDir a, b;
  return std::system(("unshare -m sh -c 'mount --bind \"" + a.path() + "\" \"" + b.path() +
                      "\"' >/dev/null 2>&1")
                         .c_str()) == 0;
}

std::set<std::string> filesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.insert(e.path().filename().string());
  return names;
}

TEST(OutputIdentity, TwoNamesOfOneNewFileAreOneOutput) {
  const std::string asmbuild = "'" + tvc::test::binPath("asmbuild") + "'";
  const std::string tvcrun = "'" + tvc::test::binPath("tvcrun") + "' --frames 1";
  const std::string twice = "A kimeneti fájlt a fordítás egy másik kimenete is írja";
  const std::string twiceRun = "ezt a fájlt egy másik kimenet is írja";
  const IdentityCase cases[] = {
      {"the CAS file over the binary",
       SecondName::BindMount,
       asmbuild + " -o B/prog.bin A/prog.zq80asm",
       1,
       twice,
       {"prog.zq80asm"}},
      {"the CAS file over the listing",
       SecondName::BindMount,
       asmbuild + " -o B/prog.lst A/prog.zq80asm",
       1,
       twice,
       {"prog.zq80asm"}},
      {"the CAS file over the binary by a link",
       SecondName::Link,
       asmbuild + " -o B/prog.bin A/prog.zq80asm",
       1,
       twice,
       {"prog.zq80asm"}},
      {"a CAS file of its own",
       SecondName::BindMount,
       asmbuild + " -o B/other.cas A/prog.zq80asm",
       0,
       "Sikeres",
       {"prog.zq80asm", "prog.bin", "prog.lst", "other.cas"}},
      {"the GIF picture over the screenshot",
       SecondName::BindMount,
       tvcrun + " --gif A/shot.png --screenshot B/shot.png",
       1,
       twiceRun,
       {"prog.zq80asm"}},
      {"the snapshot over the memory dump",
       SecondName::BindMount,
       tvcrun + " --dump-ram A/m.bin --save-tvs B/m.bin",
       1,
       twiceRun,
       {"prog.zq80asm"}},
      {"the GIF picture over the screenshot by a link",
       SecondName::Link,
       tvcrun + " --gif A/shot.png --screenshot B/shot.png",
       1,
       twiceRun,
       {"prog.zq80asm"}},
      {"the CAS file over the binary through /proc/self/fd",
       SecondName::OpenFolder,
       asmbuild + " -o B/prog.bin A/prog.zq80asm",
       1,
       twice,
       {"prog.zq80asm"}},
      {"a picture each",
       SecondName::BindMount,
       tvcrun + " --gif A/shot.gif --screenshot B/shot.png",
       0,
       "",
       {"prog.zq80asm", "shot.gif", "shot.png"}},
  };
  const bool mounts = canBindMount();
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.second == SecondName::BindMount && !mounts) continue;  // said once below
    TempDir a, b, logs;
    ASSERT_TRUE(
        base::files::writeFile(a.file("prog.zq80asm"), " genbin\n genlist\n org 6639\n ret\n"));
    const bool mounted = c.second == SecondName::BindMount;
    std::string second = mounted ? b.path() : logs.file("link");
    std::string prefix;
    if (c.second == SecondName::Link) {
      ASSERT_EQ(::symlink(a.path().c_str(), second.c_str()), 0);
    } else if (c.second == SecondName::OpenFolder) {
      second = "/proc/self/fd/7";  // the tool's own descriptor 7, opened on A by the shell
      prefix = "exec 7<\"$A\" && ";
    } else {
      prefix = "mount --bind \"$A\" \"$B\" && ";
    }
    std::string command = c.command;
    for (size_t at = 0; (at = command.find(" A/", at)) != std::string::npos;)
      command.replace(at, 3, " \"$A\"/");
    for (size_t at = 0; (at = command.find(" B/", at)) != std::string::npos;)
      command.replace(at, 3, " \"$B\"/");
    command = "A='" + a.path() + "' B='" + second + "'; " + prefix + command;
    const std::string script = logs.file("run.sh"), log = logs.file("run.txt");
    ASSERT_TRUE(base::files::writeFile(script, command + "\n"));
    const int raw = std::system(
        ((mounted ? "unshare -m sh '" : "sh '") + script + "' >'" + log + "' 2>&1").c_str());
    const std::string out = base::files::readText(log).value_or("");
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(filesIn(a.path()), c.files) << out;
  }
  if (!mounts) GTEST_SKIP() << "no bind mounts here: only the cases through links ran";
}

}  // namespace
