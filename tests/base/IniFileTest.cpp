#include "base/IniFile.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "base/Files.h"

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base::parseIniInteger(c.text), c.strict);
    EXPECT_EQ(base::parseIniInteger(c.text, true), c.hexBits);
  }
}
