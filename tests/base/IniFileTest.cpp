#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "RenameCounter.h"
#include "TempDir.h"
#include "base/Files.h"
#include "base/IniFile.h"
#include "base/Text.h"

using base::IniFile;

TEST(IniFile, ReadsValuesWithDefaultsAndSurvivesBrokenLines) {
  tvc::test::TempDir dir;
  const std::string path = dir.file("q.ini");
  ASSERT_TRUE(base::files::writeFile(path, std::string("orphan=1\n"
                                                       "[AsmEdit]\r\n"
                                                       "FontSize = 12\n"
                                                       "garbage line\n"
                                                       "=nokey\n"
                                                       "Hex=$1F\n"
                                                       "Bad=12x\n"
                                                       "On=1\n"
                                                       "[Broken\n"
                                                       "lost=1\n"
                                                       "[asmedit]\n"
                                                       "Off=0\n")));
  IniFile ini(path);
  EXPECT_EQ(ini.readInteger("ASMEDIT", "fontsize", 0), 12);
  EXPECT_EQ(ini.readInteger("AsmEdit", "Hex", 0), 31);
  EXPECT_EQ(ini.readInteger("AsmEdit", "Bad", 7), 7);
  EXPECT_EQ(ini.readInteger("AsmEdit", "Missing", -1), -1);
  EXPECT_TRUE(ini.readBool("AsmEdit", "On", false));
  EXPECT_FALSE(ini.readBool("AsmEdit", "Off", true));
  EXPECT_TRUE(ini.readBool("AsmEdit", "Bad", true));
  EXPECT_EQ(ini.readString("", "orphan", "none"), "none");
  EXPECT_FALSE(ini.valueExists("Broken", "lost"));
  EXPECT_EQ(ini.readSection("AsmEdit"),
            (std::vector<std::string>{"FontSize", "Hex", "Bad", "On", "Off"}));
}

TEST(IniFile, WritesGoStraightToDisk) {
  tvc::test::TempDir dir;
  const std::string path = dir.file("q.ini");
  {
    IniFile ini(path);
    ini.writeString("RecentFiles", "File1", "/a & b/x.c");
    ini.writeInteger("CCompiler", "Heap", -5);
    ini.writeBool("CCompiler", "Opt", true);
    ini.writeString("RecentFiles", "File2", "y");
    ini.deleteKey("RecentFiles", "File2");
    ini.writeString("SheetFiles", "S0", "z");
    ini.eraseSection("SheetFiles");
  }
  IniFile again(path);
  EXPECT_EQ(again.readSectionValues("RecentFiles"),
            (std::vector<std::pair<std::string, std::string>>{{"File1", "/a & b/x.c"}}));
  EXPECT_EQ(again.readInteger("CCompiler", "Heap", 0), -5);
  EXPECT_TRUE(again.readBool("CCompiler", "Opt", false));
  EXPECT_FALSE(again.sectionExists("SheetFiles"));
}

// A save of many keys is one safe write: one rename onto the file, with
// every value in it; the writes between show nowhere on disk before the end.
TEST(IniFile, AnUpdateOfManyKeysIsOneSafeWrite) {
  tvc::test::TempDir dir;
  const std::string path = dir.file("q.ini");
  tvc::test::RenameCounter renames(path);
  ASSERT_TRUE(renames.watching());
  IniFile ini(path);
  for (int round = 0; round < 2;
       ++round) {  // the first save creates the file, the second changes it
    ini.beginUpdate();
    for (int i = 0; i < 40; ++i) {
      EXPECT_TRUE(ini.writeInteger("Colors", "C" + std::to_string(i), i + round));
      EXPECT_TRUE(ini.writeString("Paths", "P" + std::to_string(i), "/x" + std::to_string(round)));
    }
    ini.beginUpdate();  // a nested pair writes nothing of its own
    EXPECT_TRUE(ini.deleteKey("Paths", "P0"));
    EXPECT_TRUE(ini.eraseSection("Gone"));
    EXPECT_TRUE(ini.endUpdate());
    EXPECT_EQ(renames.take(), 0);
    EXPECT_EQ(base::files::exists(path), round == 1);
    EXPECT_TRUE(ini.endUpdate());
    EXPECT_EQ(renames.take(), 1);
    IniFile back(path);
    EXPECT_EQ(back.readInteger("Colors", "C39", -1), 39 + round);
    EXPECT_EQ(back.readString("Paths", "P1", ""), "/x" + std::to_string(round));
    EXPECT_FALSE(back.valueExists("Paths", "P0"));
  }
  // An update that changes nothing writes nothing; single writes still go at once.
  ini.beginUpdate();
  ini.writeInteger("Colors", "C0", 1);
  EXPECT_TRUE(ini.endUpdate());
  EXPECT_EQ(renames.take(), 0);
  ini.writeInteger("Colors", "C0", 7);
  EXPECT_EQ(renames.take(), 1);

  // A failed file fails the update's end, once.
  IniFile missing("/nonexistent/folder/q.ini");
  missing.beginUpdate();
  EXPECT_TRUE(missing.writeString("A", "b", "c"));
  EXPECT_FALSE(missing.endUpdate());
  EXPECT_FALSE(missing.lastError().empty());
}

TEST(IniFile, MissingFileReadsAsEmptyAndFailedWriteIsReported) {
  IniFile missing("/nonexistent/folder/q.ini");
  EXPECT_EQ(missing.readString("A", "b", "def"), "def");
  EXPECT_FALSE(missing.writeString("A", "b", "c"));
  EXPECT_FALSE(missing.lastError().empty());
}

TEST(IniFile, IntegerForms) {
  struct Case {
    const char* text;
    std::optional<int> strict, hexBits;
  };
  const Case cases[] = {
      {"12", 12, 12},
      {"-5", -5, -5},
      {"+7", 7, 7},
      {"$1F", 31, 31},
      {"0x1f", 31, 31},
      {"-$10", -16, -16},
      {"$FFFFFFFF", std::nullopt, -1},  // the 32-bit pattern, only when asked for
      {"4294967295", std::nullopt, std::nullopt},
      {"2147483648", std::nullopt, std::nullopt},
      {"-2147483648", INT32_MIN, INT32_MIN},
      {"", std::nullopt, std::nullopt},
      {"$", std::nullopt, std::nullopt},
      {"0x", std::nullopt, std::nullopt},
      {"12x", std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt},
      {"-2147483649", std::nullopt, std::nullopt},
      {"--9223372036854775808", std::nullopt, std::nullopt},  // no second sign, no overflow
      {"--5", std::nullopt, std::nullopt},
      {"$-1", std::nullopt, std::nullopt},
      {"-0x-1", std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base::parseIniInteger(c.text), c.strict);
    EXPECT_EQ(base::parseIniInteger(c.text, true), c.hexBits);
  }
}

namespace {

std::string contents(const std::string& path) {
  auto text = base::files::readText(path);
  return text ? *text : std::string("<unreadable>");
}

struct stat statOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

}  // namespace

TEST(IniFile, WritesKeepCommentsUnknownLinesAndLayout) {
  tvc::test::TempDir dir;
  const std::string path = dir.file("q.ini");
  ASSERT_TRUE(base::files::writeFile(path, std::string("; my settings, edited by hand\n"
                                                       "[Editor]\r\n"
                                                       "# the font\n"
                                                       "Font = Mono\n"
                                                       "this line means nothing\n"
                                                       "Size=10\n"
                                                       "\n"
                                                       "; next: the recent files\n"
                                                       "[Recent]\n"
                                                       "File1=/a\n"
                                                       "Old=1\n"
                                                       "[Broken\n"
                                                       "lost=1\n")));
  IniFile ini(path);
  ASSERT_TRUE(ini.writeString("editor", "SIZE", "12"));  // an existing key: its line
  ASSERT_TRUE(ini.writeString("Editor", "Tabs", "4"));   // a new key: after the last one
  ASSERT_TRUE(ini.deleteKey("Recent", "old"));
  ASSERT_TRUE(ini.writeString("New", "K", "v"));  // a new section at the end
  EXPECT_EQ(contents(path),
            "; my settings, edited by hand\n"
            "[Editor]\n"
            "# the font\n"
            "Font = Mono\n"
            "this line means nothing\n"
            "Size=12\n"
            "Tabs=4\n"
            "\n"
            "; next: the recent files\n"
            "[Recent]\n"
            "File1=/a\n"
            "[Broken\n"
            "lost=1\n"
            "\n"
            "[New]\n"
            "K=v\n");
  IniFile again(path);
  EXPECT_EQ(again.readString("Editor", "Font", ""), "Mono");
  EXPECT_EQ(again.readInteger("Editor", "Size", 0), 12);
  EXPECT_FALSE(again.valueExists("Broken", "lost"));

  ASSERT_TRUE(again.eraseSection("Recent"));
  EXPECT_EQ(contents(path).find("[Recent]"), std::string::npos);
  EXPECT_NE(contents(path).find("; my settings, edited by hand\n"), std::string::npos);
}

TEST(IniFile, ASectionOrKeyTwiceReadsAsOneAndAWriteKeepsThemAgreeing) {
  tvc::test::TempDir dir;
  const std::string path = dir.file("q.ini");
  ASSERT_TRUE(base::files::writeFile(path, std::string("[A]\nx=1\n[B]\ny=2\n[a]\nx=3\nz=4\n")));
  IniFile ini(path);
  EXPECT_EQ(ini.readInteger("A", "x", 0), 3);  // the last one wins
  EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(ini.readSectionValues("A"),
            (std::vector<std::pair<std::string, std::string>>{{"x", "3"}, {"z", "4"}}));
  ASSERT_TRUE(ini.writeString("A", "x", "5"));
  EXPECT_EQ(contents(path), "[A]\nx=5\n[B]\ny=2\n[a]\nx=5\nz=4\n");
}

TEST(IniFile, ReadsUtf16WithAMarkAndCp1250AndWritesUtf8) {
  tvc::test::TempDir dir;
  const std::string text = "; megjegyzés\r\n[Beállítás]\r\nNév=Árvíztűrő\r\nSzám=-12\r\n";
  const auto utf16 = [&](bool big) {
    std::u16string units = u"\uFEFF";
    const std::u16string body = u"; megjegyzés\r\n[Beállítás]\r\nNév=Árvíztűrő\r\nSzám=-12\r\n";
    units += body;
    std::string bytes;
    for (char16_t u : units) {
      const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      bytes += big ? std::string{hi, lo} : std::string{lo, hi};
    }
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"utf16le.ini", utf16(false)},
      {"utf16be.ini", utf16(true)},
      {"utf8bom.ini", "\xEF\xBB\xBF" + text},
      // CP1250: the same letters as single bytes
      {"cp1250.ini", "[Be\xE1ll\xEDt\xE1s]\nN\xE9v=\xC1rv\xEDzt\xFBr\xF5\nSz\xE1m=-12\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    ASSERT_TRUE(base::files::writeFile(path, c.bytes));
    IniFile ini(path);
    EXPECT_EQ(ini.readString("beállítás", "név", ""), "Árvíztűrő");
    EXPECT_EQ(ini.readInteger("Beállítás", "Szám", 0), -12);
    ASSERT_TRUE(ini.writeInteger("Beállítás", "Szám", 7));
    const std::string written = contents(path);
    EXPECT_TRUE(base::text::isValidUtf8(written));
    EXPECT_NE(written.find("Név=Árvíztűrő\n"), std::string::npos) << written;
    EXPECT_EQ(IniFile(path).readInteger("Beállítás", "Szám", 0), 7);
  }
}

// A UTF-16 file with units that are no character (a lone half of a surrogate
// pair, a last odd byte): each becomes U+FFFD where it stood, every other
// value reads as written, and a save of one key changes no other value.
TEST(IniFile, AUtf16FileWithBrokenUnitsKeepsItsOtherValuesThroughASave) {
  tvc::test::TempDir dir;
  const auto utf16 = [](bool big, const std::u16string& units, bool odd_byte) {
    std::string bytes;
    for (char16_t u : u"\uFEFF" + units) {
      const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      bytes += big ? std::string{hi, lo} : std::string{lo, hi};
    }
    if (odd_byte) bytes += 'x';
    return bytes;
  };
  const std::u16string body = u"[Beállítás]\r\nNév=Árvíztűrő\r\nSzám=1\r\n";
  struct Case {
    const char* name;
    std::u16string units;
    bool odd_byte;
    const char* broken;  // the value of Rossz as read
  };
  const Case cases[] = {
      {"lone high half", body + u"Rossz=a" + char16_t(0xD83D) + u"b\r\n", false,
       "a\xEF\xBF\xBD"
       "b"},
      {"lone low half", body + u"Rossz=a" + char16_t(0xDE00) + u"b\r\n", false,
       "a\xEF\xBF\xBD"
       "b"},
      {"two high halves, then a pair",
       body + u"Rossz=" + char16_t(0xD83D) + char16_t(0xD83D) + char16_t(0xDE00) + u"\r\n", false,
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"a high half last", body + u"Rossz=a" + char16_t(0xD83D), false, "a\xEF\xBF\xBD"},
      {"an odd byte last", body + u"Rossz=a", true, "a\xEF\xBF\xBD"},
  };
  for (bool big : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (big ? ", big-endian" : ", little-endian"));
      const std::string path = dir.file("broken.ini");
      ASSERT_TRUE(base::files::writeFile(path, utf16(big, c.units, c.odd_byte)));
      IniFile ini(path);
      EXPECT_EQ(ini.readString("Beállítás", "Rossz", "-"), c.broken);
      ASSERT_TRUE(ini.writeInteger("Beállítás", "Szám", 2));
      const std::string written = contents(path);
      EXPECT_TRUE(base::text::isValidUtf8(written)) << written;
      IniFile again(path);
      EXPECT_EQ(again.readString("Beállítás", "Név", ""), "Árvíztűrő");
      EXPECT_EQ(again.readString("Beállítás", "Rossz", "-"), c.broken);
      EXPECT_EQ(again.readInteger("Beállítás", "Szám", 0), 2);
    }
  }
}

TEST(IniFile, WritesThroughASymbolicLinkAndLeavesTheLinkALink) {
  tvc::test::TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  ASSERT_TRUE(
      base::files::writeFile(dir.file("real/settings.ini"), std::string("; kept\n[S]\nA=1\n")));
  std::filesystem::create_symlink("real/settings.ini", dir.file("link.ini"));
  std::filesystem::create_symlink("link.ini", dir.file("link2.ini"));  // a link to the link
  IniFile ini(dir.file("link2.ini"));
  EXPECT_EQ(ini.readInteger("S", "A", 0), 1);
  ASSERT_TRUE(ini.writeInteger("S", "A", 2)) << ini.lastError();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ini")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link2.ini")));
  EXPECT_EQ(contents(dir.file("real/settings.ini")), "; kept\n[S]\nA=2\n");
  // No temporary file is left beside the target or the links.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("real")), {}), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST(IniFile, AWriteThatChangesNothingLeavesTheFileAlone) {
  tvc::test::TempDir dir;
  const std::string path = dir.file("q.ini");
  ASSERT_TRUE(base::files::writeFile(path, std::string("[S]\nA = 1\nB=x\n")));
  const struct stat before = statOf(path);
  IniFile ini(path);
  EXPECT_TRUE(ini.writeString("s", "a", "1"));
  EXPECT_TRUE(ini.writeInteger("S", "A", 1));
  EXPECT_TRUE(ini.writeString("S", "B", "x"));
  EXPECT_TRUE(ini.deleteKey("S", "C"));
  EXPECT_TRUE(ini.eraseSection("T"));
  const struct stat after = statOf(path);
  EXPECT_EQ(after.st_ino, before.st_ino);  // a rewrite renames a new file over it
  EXPECT_EQ(contents(path), "[S]\nA = 1\nB=x\n");
}
