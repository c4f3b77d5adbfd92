#include "ide/SourceText.h"

#include "base/Files.h"
#include "base/StringList.h"
#include "base/Text.h"

namespace ide {
namespace {

// The templates of new files: each section runs from its name to "end#".
constexpr std::string_view kMemoSablon =
    "NewAsmBas\n"
    "\t\t\t\tORG\t6639\t\t\t;A program kezdőcíme\n"
    "                  \n"
    "\t\t\t\tDB\t$0F,$0A,0,$DD                 \n"
    "\t\t\t\tDB\t' USR'                        \n"
    "\t\t\t\tDB\t$96,'6659'                    \n"
    "\t\t\t\tDB\t$95,$FF,0,0,0,0,0\t\t; 20 byte-os fej\n"
    "                         \n"
    "\t\t\t\tJP\tKEZD\t\t\t; Start     \n"
    "\n"
    "\tKEZD:\n"
    "\n"
    "end#\n"
    "\n"
    "NewAsmNormal\n"
    "\t\t\t\tORG\t6639\t\t\t;A program kezdőcíme\n"
    "\n"
    "\n"
    "\t\t\t\tEND\t\t\t\t; A program vége. Elhagynató!\n"
    "end#\n"
    "\n"
    "NewAsmInc\n"
    "\n"
    "\t\t; Az INCLUDE file nem tartalmazhat  END és INCBIN utasításokat, de eltekintve "
    "szabványos asm file\n"
    "\t\t; Ide írható a saját kód..\n"
    "\n"
    "\n"
    "end#\n"
    "\n"
    "NewCfile\n"
    "main()\n"
    "{\n"
    "\n"
    "}\n"
    "end#\n";

}  // namespace

std::optional<std::string> ReadSourceFile(const std::string& path, std::string* failure,
                                          size_t* strayBytes) {
  auto fail = [&](std::string why) -> std::optional<std::string> {
    if (failure) *failure = std::move(why);
    return std::nullopt;
  };
  if (!base::files::exists(path)) return fail("a file nem létezik");
  const std::optional<uint64_t> size = base::files::fileSize(path);
  if (!size) return fail("nem közönséges file");
  // Checked before reading: the whole file is held in memory.
  if (*size > kMaxSourceFileBytes)
    return fail("a file túl nagy (" + std::to_string(*size) + " byte); a munkaasztal legfeljebb " +
                std::to_string(kMaxSourceFileBytes >> 20) + " MB-os forrást nyit meg");
  auto bytes = base::files::readText(path);
  if (!bytes) return fail("a file nem olvasható");
  std::string_view text(*bytes);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return base::text::utf8WithCp1250Strays(text, strayBytes);
}

std::string StrayBytesNote(const std::string& fileName, size_t strayBytes) {
  if (strayBytes == 0) return "";
  return fileName + ": " + std::to_string(strayBytes) +
         " byte nem UTF-8, ezeket Windows-1250 szerint olvastam be (mentéskor UTF-8-ként "
         "íródnak ki)";
}

FileKind FileKindForName(std::string_view fileName) {
  const std::string ext = base::files::extensionOf(fileName);
  return ext == ".zq80asm" || ext == ".tvcasm" || ext == ".alnk" ? fkAsm : fkC;
}

std::string GetTemplateText(std::string_view section) {
  base::StringList memo;
  memo.setText(kMemoSablon);
  int i = 0;
  while (i < memo.count() && !base::text::equalsIgnoreCase(memo[i], section)) ++i;
  if (i == memo.count()) return "";
  std::string out;
  for (++i; i < memo.count() && !base::text::equalsIgnoreCase(memo[i], "end#"); ++i) {
    // Blank lines before the first line with text are dropped.
    if (!out.empty()) out += "\r\n";
    out += memo[i];
  }
  return out;
}

std::string FilterExtension(std::string_view filter, int entry) {
  std::vector<std::string> items;
  size_t from = 0;
  for (;;) {
    const size_t bar = filter.find('|', from);
    items.emplace_back(filter.substr(from, bar == std::string_view::npos ? bar : bar - from));
    if (bar == std::string_view::npos) break;
    from = bar + 1;
  }
  const size_t index = static_cast<size_t>(2 * entry - 1);
  if (entry < 1 || index >= items.size()) return "";
  std::string pattern;
  for (char c : items[index])
    if (c != '*') pattern += c;
  return pattern;
}

std::string WithTrailingSlash(const std::string& folder) {
  if (!folder.empty() && folder.back() == '/') return folder;
  return folder + "/";
}

std::string CasFileName(std::string_view sourceName) {
  return base::files::changeExtension(sourceName, ".cas");
}

OutputLineMarks ParseOutputLine(std::string_view line) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  auto upToBracket = [&](size_t from) {
    const size_t close = line.find(']', from);
    return trim(line.substr(from, close == std::string_view::npos ? close : close - from));
  };
  OutputLineMarks marks;
  if (size_t at = line.find("[Modul: "); at != std::string_view::npos)
    marks.module = std::string(upToBracket(at + 8));
  if (size_t at = line.find("[Sor: "); at != std::string_view::npos) {
    marks.hasLine = true;
    const std::string_view number = upToBracket(at + 5);
    int value = 0;
    bool ok = !number.empty() && number.size() < 10;
    for (char c : number) ok = ok && c >= '0' && c <= '9';
    if (ok) {
      for (char c : number) value = value * 10 + (c - '0');
      marks.line = value;
    }
  }
  return marks;
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> args;
  std::string current;
  bool inQuotes = false, any = false;
  for (char c : commandLine) {
    if (c == '"') {
      inQuotes = !inQuotes;
      any = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

std::vector<std::string> EmulatorArguments(std::string_view paramTemplate,
                                           const std::string& casPath) {
  if (paramTemplate.find_first_not_of(" \t") == std::string_view::npos) return {casPath};
  std::vector<std::string> args = SplitCommandLine(paramTemplate);
  for (std::string& arg : args)
    for (size_t at = arg.find("%cas%"); at != std::string::npos;
         at = arg.find("%cas%", at + casPath.size()))
      arg.replace(at, 5, casPath);
  return args;
}

}  // namespace ide
