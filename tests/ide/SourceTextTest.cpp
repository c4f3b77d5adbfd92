#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "asm/z80asm.h"
#include "base/Files.h"
#include "base/TempDir.h"
#include "ide/LineLayout.h"
#include "ide/SourceText.h"
#include "toolchain/Toolchain.h"

namespace ide {
namespace {

TEST(SourceText, ReadsUtf8AndCp1250Files) {
  tvc::test::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;  // UTF-8
  };
  const std::vector<Case> cases = {
      {"bom.zq80asm",
       "\xEF\xBB\xBF"
       "ld a,b\r\n",
       "ld a,b\r\n"},
      {"ansi.zq80asm", "; k\xE9sz\r\n", "; kész\r\n"},
      {"ascii.c", "main()\n", "main()\n"},
      {"utf8.c", "// árvíztűrő tükörfúrógép\n", "// árvíztűrő tükörfúrógép\n"},
      // An accented capital at the very start is a letter, not a mark.
      {"capital.zq80asm", "\xC1rok\r\n", "Árok\r\n"},
      // Not UTF-8 though free of the nine letters: read as CP1250, nothing lost.
      {"latin.zq80asm", "x \xE4 y", "x ä y"},
      // An upper-case letter of the nine makes the file CP1250 as well.
      {"upper.zq80asm",
       "\xC9"
       "B",
       "ÉB"},
      // Valid UTF-8 whose lead bytes are CP1250's á, í, é and ó (E1, ED, E9,
      // F3) is UTF-8 all the same.
      {"korean.zq80asm", "; 한국어 주석\r\n", "; 한국어 주석\r\n"},
      {"vietnamese.c", "// Tiếng Việt\n", "// Tiếng Việt\n"},
      {"chinese.c", "/* 非常 */\n", "/* 非常 */\n"},
      {"plane15.c", "\xF3\xA0\x80\x81", "\xF3\xA0\x80\x81"},
      // The same bytes broken off mid-character are no UTF-8: CP1250.
      {"broken.zq80asm", "\xED\x95 x", "í• x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(base::files::writeFile(dir.file(c.name), c.bytes));
    std::string failure;
    EXPECT_EQ(ReadSourceFile(dir.file(c.name), &failure), c.expected);
    EXPECT_EQ(failure, "");
  }
}

TEST(SourceText, FilesThatCannotBeOpenedSayWhy) {
  tvc::test::TempDir dir;
  // Sparse files: refused by their size before anything is read.
  auto sparse = [&](const std::string& name, off_t size) {
    const std::string path = dir.file(name);
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return path;
  };
  const std::string huge = sparse("huge.zq80asm", off_t{40} << 30);
  const std::string over = sparse("over.c", static_cast<off_t>(kMaxSourceFileBytes) + 1);
  struct Case {
    std::string path;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {dir.file("missing.c"), "a file nem létezik"},
      {dir.path(), "nem közönséges file"},
      {huge,
       "a file túl nagy (42949672960 byte); a munkaasztal legfeljebb 32 MB-os forrást nyit meg"},
      {over, "a file túl nagy (33554433 byte)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string failure;
    EXPECT_FALSE(ReadSourceFile(c.path, &failure).has_value());
    EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure);
  }
}

TEST(SourceText, FileKindByExactExtension) {
  EXPECT_EQ(FileKindForName("a.zq80asm"), fkAsm);
  EXPECT_EQ(FileKindForName("a.tvcasm"), fkAsm);
  EXPECT_EQ(FileKindForName("lib.alnk"), fkAsm);
  EXPECT_EQ(FileKindForName("a.zq80inc"), fkC);
  EXPECT_EQ(FileKindForName("A.ZQ80ASM"), fkC);
  EXPECT_EQ(FileKindForName("game.c"), fkC);
  EXPECT_EQ(FileKindForName("noext"), fkC);
}

TEST(SourceText, Templates) {
  const std::string bas = GetTemplateText("NewAsmBas");
  EXPECT_TRUE(
      bas.starts_with("\t\t\t\tORG\t6639\t\t\t;A program kezdőcíme\r\n                  \r\n"));
  EXPECT_NE(bas.find("\r\n                  \r\n\t\t\t\tDB\t$0F,$0A,0,$DD                 \r\n"),
            std::string::npos);
  EXPECT_NE(bas.find("\t\t\t\tJP\tKEZD\t\t\t; Start     \r\n\r\n\tKEZD:\r\n"), std::string::npos);
  EXPECT_TRUE(bas.ends_with("\r\n\tKEZD:\r\n"));  // the last blank line stays
  EXPECT_EQ(GetTemplateText("newasmnormal"),
            "\t\t\t\tORG\t6639\t\t\t;A program kezdőcíme\r\n\r\n\r\n"
            "\t\t\t\tEND\t\t\t\t; A program vége. Elhagynató!");
  // The blank line before the first text is dropped, the later ones stay.
  const std::string inc = GetTemplateText("NewAsmInc");
  EXPECT_EQ(inc.substr(0, 12), "\t\t; Az INCLU");
  EXPECT_EQ(inc.substr(inc.size() - 4), "\r\n\r\n");
  EXPECT_EQ(GetTemplateText("NewCfile"), "main()\r\n{\r\n\r\n}");
  EXPECT_EQ(GetTemplateText("Nothing"), "");
}

TEST(SourceText, FilterExtensionAndCasName) {
  const std::string filter = "Quorvant asm (*.zq80asm)|*.zq80asm|Auto-linker file (*.alnk)|*.alnk";
  EXPECT_EQ(FilterExtension(filter, 1), ".zq80asm");
  EXPECT_EQ(FilterExtension(filter, 2), ".alnk");
  EXPECT_EQ(FilterExtension(filter, 3), "");
  EXPECT_EQ(FilterExtension(filter, 0), "");
  EXPECT_EQ(CasFileName("prog.zq80asm"), "prog.cas");
  EXPECT_EQ(CasFileName("my.config.c"), "my.config.cas");
  EXPECT_EQ(CasFileName("c.c"), "c.cas");  // the extension text twice: only the last one
  EXPECT_EQ(CasFileName("noext"), "noext.cas");
}

TEST(SourceText, OutputLineMarks) {
  auto m = ParseOutputLine("Hibakód: 12 [Sor: 34] [Modul: /src/my file.zq80asm ]");
  EXPECT_EQ(m.module, "/src/my file.zq80asm");
  EXPECT_TRUE(m.hasLine);
  EXPECT_EQ(m.line, 34);
  m = ParseOutputLine("just text");
  EXPECT_FALSE(m.module.has_value());
  EXPECT_FALSE(m.hasLine);
  m = ParseOutputLine("[Sor: x1]");
  EXPECT_TRUE(m.hasLine);
  EXPECT_FALSE(m.line.has_value());
  m = ParseOutputLine("[Sor: 99999999999]");  // no overflow
  EXPECT_FALSE(m.line.has_value());
  m = ParseOutputLine("[Sor: 7");
  EXPECT_EQ(m.line, 7);
}

TEST(SourceText, EmulatorArgumentsKeepThePathWhole) {
  const std::string cas = "/home/me/my games/a&b.cas";
  EXPECT_EQ(EmulatorArguments("", cas), std::vector<std::string>{cas});
  EXPECT_EQ(EmulatorArguments("  ", cas), std::vector<std::string>{cas});
  EXPECT_EQ(EmulatorArguments("/w2 %cas% /x", cas), (std::vector<std::string>{"/w2", cas, "/x"}));
  EXPECT_EQ(EmulatorArguments("\"/f %cas%\"", cas), std::vector<std::string>{"/f " + cas});
  EXPECT_EQ(SplitCommandLine(" a  \"b c\" \"\" d"),
            (std::vector<std::string>{"a", "b c", "", "d"}));
}

// Every line of the project's own well-formed sources is re-laid, and the
// re-laid text assembles to the same bytes as the text as written. The
// sources are built in a copy: those that ask for a binary or a listing
// write them beside themselves, which must not touch the checkout.
TEST(LineLayout, WellFormedSourcesAreReLaidAndBuildTheSame) {
  tvc::test::TempDir dir;
  namespace fs = std::filesystem;
  fs::copy(std::string(TVC_SOURCE_DIR) + "/tests/golden/asm", dir.path());
  fs::copy(std::string(TVC_SOURCE_DIR) + "/emu/machine/rom/sysrom.zq80asm", dir.path());
  std::vector<std::string> sources = {dir.file("sysrom.zq80asm")};
  for (const auto& entry : fs::directory_iterator(dir.path()))
    if (entry.path().extension() == ".zq80asm" &&
        entry.path().stem().string().rfind("errors", 0) != 0 && entry.path().stem() != "sysrom")
      sources.push_back(entry.path().string());
  ASSERT_GT(sources.size(), 2u);
  for (const std::string& path : sources) {
    SCOPED_TRACE(path);
    base::StringList lines;
    ASSERT_TRUE(lines.loadFromFile(path));
    z80asm formatter;
    formatter.SourceDir = path.substr(0, path.rfind('/') + 1);
    formatter.CollectMacroNames(lines);
    base::StringList laid = lines;
    const SourceContext context(lines);
    int changed = 0;
    for (int i = 0; i < lines.count(); ++i) {
      if (lines[i].rfind(";*", 0) == 0) continue;
      const LaidOutLine out = LayOutSourceLine(
          formatter, lines[i], formatter.PrevLineContinues(lines, i) ? 7 : 3, context.of(i));
      EXPECT_EQ(out.fault, "") << lines[i];
      changed += out.text != lines[i];
      laid[i] = out.text;
    }
    EXPECT_GT(changed, 0);
    const toolchain::BuildSettings settings;
    const toolchain::BuildResult asWritten = toolchain::BuildAsm(lines, path, settings);
    const toolchain::BuildResult asLaid = toolchain::BuildAsm(laid, path, settings);
    ASSERT_TRUE(asWritten.ok()) << asWritten.log.text();
    ASSERT_TRUE(asLaid.ok()) << asLaid.log.text();
    EXPECT_EQ(asLaid.cas, asWritten.cas);
  }
}

// A line is judged with the defines it uses, whatever else the source
// defines; a define it does not use cannot make it taken.
TEST(LineLayout, ALineIsJudgedWithTheDefinesItUses) {
  base::StringList lines;
  for (int i = 0; i < 200; ++i)
    lines.add("#define NAME" + std::to_string(i) + " " + std::to_string(i));
  lines.add("#define Reg a");
  lines.add("\tld REG,5");
  lines.add("\tld NAME7,5");
  lines.add("\tnop nop");
  const SourceContext context(lines);
  z80asm formatter;
  EXPECT_EQ(LayOutSourceLine(formatter, lines[201], 3, context.of(201)).fault, "");
  EXPECT_NE(LayOutSourceLine(formatter, lines[202], 3, context.of(202)).fault, "");
  EXPECT_NE(LayOutSourceLine(formatter, lines[203], 3, context.of(203)).fault, "");
}

// What each line reads as: blanks and keyword case aside, words, quoted texts
// (as written), punctuation and the comment.
TEST(LineLayout, AReadingKeepsWhatAFormatterMustNotChange) {
  const std::pair<const char*, const char*> same[] = {
      {"ld a , 5", "\t\t\t\tld\ta,5"},
      {"LD A,B", "ld A,B"},
      {"ex af,af'", "EX AF,AF'"},
      {"[4\t0000:\t00\t]\tnop ; x", "\t\tnop\t\t; x"},
  };
  for (const auto& [a, b] : same) EXPECT_EQ(LineReading(a), LineReading(b)) << a << " | " << b;
  const std::pair<const char*, const char*> differ[] = {
      {"ld a b", "ld ab"},     {"ld a,", "ld a"},      {"ld a,,b", "ld a,b"},  {"ld ,a", "ld"},
      {"db 'a b'", "db 'ab'"}, {"db 'Ab'", "db 'ab'"}, {"nop ; x", "nop ; y"}, {"jp nz,", "jp nz"},
  };
  for (const auto& [a, b] : differ) EXPECT_NE(LineReading(a), LineReading(b)) << a << " | " << b;
}

}  // namespace
}  // namespace ide
