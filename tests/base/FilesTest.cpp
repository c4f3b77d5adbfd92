#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ChildProcess.h"
#include "FileSizeLimit.h"
#include "PipeWatch.h"
#include "TempDir.h"
#include "base/Files.h"
#include "base/SystemError.h"

using namespace base::files;

TEST(Files, WriteReplacesAndReadsBack) {
  tvc::test::TempDir dir;
  const std::string path = dir.file("a.bin");
  ASSERT_TRUE(writeFile(path, std::string("old")));
  ASSERT_TRUE(writeFile(path, Bytes{1, 0, 2}));
  EXPECT_EQ(*readFile(path), (Bytes{1, 0, 2}));
  EXPECT_EQ(*fileSize(path), 3u);
  EXPECT_FALSE(readFile(dir.path()));  // a folder is not a file
  EXPECT_FALSE(readFile(dir.file("none")));
}

// Every name the folder takes is written, the longest too (in ASCII and in
// two-byte UTF-8 characters), and saved again over itself; a name one byte
// longer is refused with its reason, and nothing is left behind.
TEST(Files, EveryNameTheFolderTakesIsWritten) {
  tvc::test::TempDir dir;
  const std::string a255(255, 'a');
  std::string u255 = "x";
  while (u255.size() < 255) u255 += "\xC3\xA1";  // á
  for (const std::string& name :
       {std::string(1, 'a'), std::string(247, 'a'), std::string(248, 'a'), a255, u255}) {
    SCOPED_TRACE(name.size());
    const std::string path = dir.file(name);
    for (const std::string text : {"one", "two"}) {
      std::string error;
      ASSERT_TRUE(base::files::writeFile(path, text, &error)) << error;
      EXPECT_EQ(base::files::readText(path), text);
    }
    std::filesystem::remove(path);
  }
  std::string error;
  EXPECT_FALSE(base::files::writeFile(dir.file(a255 + "b"), std::string("x"), &error));
  EXPECT_EQ(error, dir.file(a255 + "b") + ": " + base::systemErrorText(ENAMETOOLONG));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Files, WholeReadsRefuseHugeFilesAndRangesReadOnlyTheirPart) {
  tvc::test::TempDir dir;
  const std::string huge = dir.file("huge.bin");
  ASSERT_TRUE(writeFile(huge, std::string("head")));
  ASSERT_EQ(::truncate(huge.c_str(), 40LL << 30), 0);  // sparse: next to no disk
  EXPECT_FALSE(readFile(huge));
  EXPECT_FALSE(readText(huge));
  EXPECT_TRUE(isLargerThan(huge, kMaxWholeFileSize));
  EXPECT_EQ(readFileRange(huge, 1, 3), (Bytes{'e', 'a', 'd'}));
  EXPECT_EQ(readFileRange(huge, (40LL << 30) - 2, 10), (Bytes{0, 0}));
  EXPECT_EQ(readFileRange(huge, 40LL << 30, 10), Bytes{});
  EXPECT_FALSE(readFileRange(dir.file("none"), 0, 1));

  // The bound is the caller's to choose, and a file at it is read.
  ASSERT_TRUE(writeFile(dir.file("five"), std::string("12345")));
  EXPECT_EQ(readText(dir.file("five"), 5), "12345");
  EXPECT_FALSE(readText(dir.file("five"), 4));
  EXPECT_FALSE(isLargerThan(dir.file("five"), 5));
  EXPECT_FALSE(isLargerThan(dir.file("none"), 0));
  // A kernel file that reports no size is read to its end within the bound.
  EXPECT_TRUE(readText("/proc/self/status"));
  EXPECT_FALSE(readText("/proc/self/status", 8));
}

TEST(Files, FailedWriteKeepsTheOldFileAndSaysWhy) {
  // /proc accepts no new files, so the temporary file cannot be made even as root.
  const auto before = readText("/proc/version");
  ASSERT_TRUE(before);
  std::string error;
  EXPECT_FALSE(writeFile("/proc/version", std::string("x"), &error));
  EXPECT_NE(error.find("/proc/version"), std::string::npos);
  EXPECT_EQ(readText("/proc/version"), before);

  if (::geteuid() != 0) {  // a read-only folder only stops ordinary users
    tvc::test::TempDir dir;
    const std::string path = dir.file("keep.txt");
    ASSERT_TRUE(writeFile(path, std::string("old")));
    ::chmod(dir.path().c_str(), 0555);
    EXPECT_FALSE(writeFile(path, std::string("new"), &error));
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(*readText(path), "old");
  }
}

// Read-only is told by the mode bits, which hold for root too (access() grants root everything).
TEST(Files, AReadOnlyFileIsNotReplaced) {
  tvc::test::TempDir dir;
  const std::string path = dir.file("locked.txt");
  ASSERT_TRUE(writeFile(path, std::string("old")));
  ::chmod(path.c_str(), 0444);
  std::filesystem::create_symlink(path, dir.file("link"));
  for (const std::string& name : {path, dir.file("link")}) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_FALSE(writeFile(name, std::string("new"), &error));
    EXPECT_EQ(error, path + ": hozzáférés megtagadva");
    // The streamed writer refuses before anything is written.
    ReplacementFile f(name);
    EXPECT_TRUE(f.failed());
    EXPECT_FALSE(f.write("new", 3));
    EXPECT_FALSE(f.commit());
    EXPECT_EQ(f.errorText(), path + ": " + base::systemErrorText(EACCES));
  }
  EXPECT_EQ(*readText(path), "old");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

  // Any write bit lets the save through, and it keeps the file's mode.
  ::chmod(path.c_str(), 0600);
  EXPECT_TRUE(writeFile(path, std::string("new")));
  EXPECT_EQ(*readText(path), "new");
  ::chmod(path.c_str(), 0200);
  EXPECT_TRUE(writeFile(path, std::string("again")));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0200u);
  EXPECT_FALSE(isReadOnly(path));
  EXPECT_FALSE(isReadOnly(dir.file("none")));
  EXPECT_FALSE(isReadOnly(dir.path()));
}

TEST(Files, ReplacementFileKeepsTheOldFileUntilItsCommit) {
  tvc::test::TempDir dir;
  const std::string path = dir.file("out.bin");
  ASSERT_TRUE(base::files::writeFile(path, std::string("old")));
  {
    base::files::ReplacementFile f(path);
    ASSERT_FALSE(f.failed());
    EXPECT_TRUE(f.write("new ", 4));
    std::fputs("content", f.stream());
    EXPECT_EQ(*base::files::readText(path), "old");  // still the old file
    ASSERT_TRUE(f.commit());
  }
  EXPECT_EQ(*base::files::readText(path), "new content");
  {
    base::files::ReplacementFile dropped(path);
    dropped.write("lost", 4);
  }  // never committed
  EXPECT_EQ(*base::files::readText(path), "new content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Files, AWriteThatRunsOutOfSpaceKeepsTheOldFile) {
  tvc::test::TempDir dir;
  const std::string path = dir.file("big.bin");
  ASSERT_TRUE(base::files::writeFile(path, std::string("old")));
  std::string why;
  {
    tvc::test::FileSizeLimit full(1000);
    EXPECT_FALSE(base::files::writeFile(path, std::string(100000, 'x'), &why));
  }
  EXPECT_NE(why.find(path), std::string::npos) << why;
  EXPECT_EQ(*base::files::readText(path), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Files, AFileWithOtherNamesIsWrittenInPlace) {
  // Both names of a hard-linked file see every save, longer and shorter,
  // and keep one file; nothing is left beside them. A save that runs out of
  // room leaves the old text under both names.
  tvc::test::TempDir dir;
  const std::string path = dir.file("a.zq80asm"), other = dir.file("b.zq80asm");
  ASSERT_TRUE(writeFile(path, std::string("old text\n")));
  ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  for (const std::string& text : {std::string(70000, 'L'), std::string("short\n"), std::string()}) {
    ASSERT_TRUE(writeFile(other, text));
    EXPECT_EQ(readText(path), text);
    EXPECT_EQ(readText(other), text);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
  }
  ASSERT_TRUE(writeFile(path, std::string("kept\n")));
  {
    tvc::test::FileSizeLimit full(1000);
    EXPECT_FALSE(writeFile(path, std::string(100000, 'x')));
  }
  EXPECT_EQ(readText(other), "kept\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(Files, OnlyARegularFileIsReplaced) {
  // A pipe, or a link to one, stays what it is: the write is refused with
  // its reason, at once (opening a pipe would wait for a reader).
  tvc::test::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("pipe", dir.file("link").c_str()), 0);
  for (const char* name : {"pipe", "link"}) {
    std::string why;
    EXPECT_FALSE(writeFile(dir.file(name), std::string("data"), &why)) << name;
    EXPECT_NE(why.find("nem szabályos fájl"), std::string::npos) << why;
    struct stat st {};
    ASSERT_EQ(::stat(dir.file(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << name;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// openRegular opens a regular file (or makes one) and refuses anything else
// without waiting: a pipe with no peer, one with a peer, a link to a pipe, a
// device, a folder; each for reading and for writing.
TEST(Files, OpenRegularNeverWaitsOnAPipeOrDevice) {
  tvc::test::TempDir dir;
  ASSERT_TRUE(writeFile(dir.file("file"), std::string("old")));
  tvc::test::PipeWatch pipe(dir.file("pipe"));
  ASSERT_TRUE(pipe.made());
  ASSERT_EQ(::symlink("pipe", dir.file("link").c_str()), 0);
  std::filesystem::create_directory(dir.file("folder"));
  const struct {
    std::string path;
    int flags;
    bool opened, notRegular;
  } cases[] = {
      {dir.file("file"), O_RDONLY, true, false},
      {dir.file("file"), O_WRONLY | O_APPEND, true, false},
      {dir.file("new"), O_WRONLY | O_CREAT, true, false},
      {dir.file("missing"), O_RDONLY, false, false},
      {dir.file("pipe"), O_RDONLY, false, true},
      {dir.file("pipe"), O_WRONLY | O_APPEND | O_CREAT, false, true},
      {dir.file("link"), O_WRONLY | O_CREAT, false, true},
      {"/dev/null", O_WRONLY | O_APPEND, false, true},
      {dir.file("folder"), O_RDONLY, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " flags " + std::to_string(c.flags));
    bool notRegular = !c.notRegular;
    const int fd = openRegular(c.path, c.flags, &notRegular);
    EXPECT_EQ(fd >= 0, c.opened);
    EXPECT_EQ(notRegular, c.notRegular);
    if (fd >= 0) {
      EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // a plain descriptor from here on
      EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
      ::close(fd);
    }
  }
  EXPECT_EQ(*readText(dir.file("file")), "old");
  EXPECT_TRUE(isRegularFile(dir.file("new")));

  // A pipe that has a reader is refused as well, once opened.
  const int reader = ::open(pipe.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  bool notRegular = false;
  EXPECT_LT(openRegular(pipe.path(), O_WRONLY, &notRegular), 0);
  EXPECT_TRUE(notRegular);
  ::close(reader);
  EXPECT_EQ(openRegularForReading(pipe.path()), nullptr);
  EXPECT_FALSE(pipe.stop()) << "an open waited on the pipe";
}

TEST(Files, WritesThroughSymbolicLinks) {
  tvc::test::TempDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  ASSERT_TRUE(base::files::writeFile(dir.file("sub/target"), std::string("old")));
  std::filesystem::create_symlink(dir.file("sub/target"), dir.file("absolute"));
  std::filesystem::create_symlink("sub/target", dir.file("relative"));
  std::filesystem::create_symlink("nothing-yet", dir.file("sub/dangling"));
  ASSERT_TRUE(base::files::writeFile(dir.file("absolute"), std::string("one")));
  EXPECT_EQ(*base::files::readText(dir.file("sub/target")), "one");
  ASSERT_TRUE(base::files::writeFile(dir.file("relative"), std::string("two")));
  EXPECT_EQ(*base::files::readText(dir.file("sub/target")), "two");
  // A link whose target does not exist yet creates it.
  ASSERT_TRUE(base::files::writeFile(dir.file("sub/dangling"), std::string("three")));
  EXPECT_EQ(*base::files::readText(dir.file("sub/nothing-yet")), "three");
  for (const char* link : {"absolute", "relative", "sub/dangling"})
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file(link))) << link;
}

// A link planted by another user in a shared sticky folder (like /tmp) must
// not turn a save into a write over one of our private files: a link is
// followed only when it belongs to us or to the folder's owner.
TEST(Files, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant a link as another user";
  using tvc::test::NobodyUid;
  tvc::test::TempDir home, shared;
  const std::string secret = home.file("private.txt");
  ASSERT_TRUE(writeFile(secret, std::string("secret")));
  ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
  // Planted as the other user: the link names our file.
  const auto plant = [&](const std::string& name) {
    return tvc::test::waitChild(tvc::test::forkChildAs(NobodyUid, [&] {
      return ::symlink(secret.c_str(), shared.file(name).c_str()) == 0 ? 0 : 2;
    }));
  };
  ASSERT_EQ(plant("shot.png"), 0);
  for (int attempt = 0; attempt < 2; ++attempt) {  // a second save is refused alike
    std::string error;
    EXPECT_FALSE(writeFile(shared.file("shot.png"), std::string("picture"), &error));
    EXPECT_NE(error.find("shot.png"), std::string::npos) << error;
    EXPECT_NE(error.find("egy másik felhasználóé"), std::string::npos) << error;
    ReplacementFile piecewise(shared.file("shot.png"));
    EXPECT_TRUE(piecewise.failed());
    EXPECT_NE(piecewise.errorText().find("egy másik felhasználóé"), std::string::npos);
  }
  EXPECT_EQ(*readText(secret), "secret");
  EXPECT_TRUE(std::filesystem::is_symlink(shared.file("shot.png")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared.path()), {}), 1);
  EXPECT_FALSE(followWriteTarget(shared.file("shot.png")));

  // Our own link in the same folder is followed.
  std::filesystem::create_symlink(secret, shared.file("mine.png"));
  ASSERT_TRUE(writeFile(shared.file("mine.png"), std::string("ours")));
  EXPECT_EQ(*readText(secret), "ours");

  // A link of the folder's owner is followed too (the kernel's rule).
  ASSERT_EQ(::chown(shared.path().c_str(), NobodyUid, NobodyUid), 0);
  ASSERT_EQ(plant("owners.png"), 0);
  EXPECT_EQ(writeTarget(shared.file("owners.png")), secret);
  ASSERT_TRUE(writeFile(shared.file("owners.png"), std::string("owner's")));
  EXPECT_EQ(*readText(secret), "owner's");
}

// A writer that must not follow links at all refuses even our own.
TEST(Files, AReplacementThatRefusesLinksRefusesEveryLink) {
  tvc::test::TempDir dir;
  ASSERT_TRUE(writeFile(dir.file("target"), std::string("old")));
  std::filesystem::create_symlink(dir.file("target"), dir.file("link"));
  ReplacementFile refused(dir.file("link"), ReplacementFile::Links::Refuse);
  EXPECT_TRUE(refused.failed());
  EXPECT_FALSE(refused.commit());
  EXPECT_EQ(*readText(dir.file("target")), "old");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
  ReplacementFile plain(dir.file("target"), ReplacementFile::Links::Refuse);
  ASSERT_TRUE(plain.write("new", 3));
  ASSERT_TRUE(plain.commit());
  EXPECT_EQ(*readText(dir.file("target")), "new");
}

TEST(Files, PathsFromWindowsSources) {
  EXPECT_EQ(joinPath("/src", "inc\\gfx.zq80inc"), "/src/inc/gfx.zq80inc");
  EXPECT_EQ(joinPath("/src/", "a"), "/src/a");
  EXPECT_EQ(joinPath("", "a"), "a");
  EXPECT_EQ(joinPath("/src", "/abs/a"), "/abs/a");
  EXPECT_EQ(folderOf("/a/b/c.asm"), "/a/b");
  EXPECT_EQ(folderOf("c.asm"), "");
  EXPECT_EQ(fileNameOf("/a/b/c.asm"), "c.asm");
  EXPECT_EQ(changeExtension("/x y/my.config.c", ".cas"), "/x y/my.config.cas");
  EXPECT_EQ(changeExtension("/a.b/noext", ".cas"), "/a.b/noext.cas");
  EXPECT_EQ(extensionOf("/a.b/c.zq80asm"), ".zq80asm");
}

TEST(Files, ResolvesNamesWithoutRegardToCase) {
  tvc::test::TempDir dir;
  ::mkdir(dir.file("Inc").c_str(), 0755);
  ASSERT_TRUE(writeFile(dir.file("Inc/Sprites.ZQ80INC"), std::string("x")));
  EXPECT_EQ(resolveInFolder(dir.path(), "inc\\sprites.zq80inc"), dir.file("Inc/Sprites.ZQ80INC"));
  EXPECT_EQ(resolveInFolder(dir.path(), "Inc/Sprites.ZQ80INC"), dir.file("Inc/Sprites.ZQ80INC"));
  EXPECT_FALSE(resolveInFolder(dir.path(), "inc/other.zq80inc"));
  EXPECT_FALSE(resolveInFolder(dir.path(), ""));
}

TEST(Files, ProgramFolderHoldsThisTest) {
  EXPECT_TRUE(exists(programFolder() + "/base_tests"));
  EXPECT_EQ(programPath(), programFolder() + "/base_tests");
}
