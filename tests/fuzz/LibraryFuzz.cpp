// The routine library reader against damaged .alnk files: every line is taken
// as text, a setting or a constant, or refused with a problem naming its line,
// and every routine it indexed is found by its name and links.
#include <cctype>

#include "FuzzDriver.h"
#include "base/StringList.h"
#include "ccomp/linker/AutoLinker.h"

namespace {

// Lines [first, first + count) of a text.
std::string linesOf(const std::string& text, int first, int count) {
  base::StringList all;
  all.setText(text);
  base::StringList part;
  for (int i = first; i < first + count && i < all.count(); ++i) part.add(all[i]);
  return part.text();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string clib = fuzz::sourceFile("ccomp/linker/library/MemoBaseLibAsm.alnk");
  const std::string inside = fuzz::sourceFile("ccomp/linker/library/MemoInsideClib.alnk");

  fuzz::Target target;
  target.name = "library";
  // Slices of the built-in libraries keep each input small enough to run often.
  for (int first : {0, 40, 400, 1200, 2000}) {
    target.seeds.push_back(linesOf(clib, first, 160));
    target.seeds.push_back(linesOf(inside, first, 160));
  }
  target.dictionary = {";alnk: ",
                       ";use: ",
                       ";rem: ",
                       ";aut: ",
                       ";lst: ",
                       ";def: ",
                       ";doc: ",
                       ";ver: ",
                       ";colb: ",
                       ";#end\n",
                       "\n",
                       "\t",
                       ",",
                       "+",
                       "//",
                       "qstrlen",
                       "CALLCONV",
                       "#ifdef SMALL_C\n",
                       "#endif\n",
                       "255,255,255",
                       "@p0:",
                       ccomp::AutoLinker::kFrontEndMarker,
                       ccomp::AutoLinker::kMainEndMarker};
  target.one = [](const std::string& input) {
    base::StringList library;
    library.setText(input);
    ccomp::AutoLinker linker(&library);
    // Every line lands: the settings lines are taken in, a constant line is
    // kept or refused with a problem, and every other line is library text.
    int text = 0, constants = 0;
    for (const auto& line : library) {
      std::string head = line.substr(0, 6);
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (head.starts_with(";ver:") || head == ";colb:" || head == ";colf:") continue;
      ++(head.starts_with(";def:") ? constants : text);
    }
    fuzz::expect(linker.LibraryLines.count() == text, "a text line of the library is lost");
    int refused = 0;
    for (const auto& problem : linker.Problems) {
      fuzz::expect(problem.find(". sor: ") != std::string::npos, "a problem without its line");
      if (problem.find("konstans") != std::string::npos) ++refused;
    }
    fuzz::expect(linker.DefLines.count() + refused == constants,
                 "a constant line neither kept nor refused with a problem");
    // Every routine of the index is found by its name and links.
    for (const auto& record : linker.Index) {
      const int found = linker.FindRoutine(record.Name);
      fuzz::expect(found >= 0 && linker.Index[static_cast<size_t>(found)].Name == record.Name,
                   "a routine of the index is not found by its name");
      fuzz::expect(record.FirstLine >= 0 && record.FirstLine <= linker.LibraryLines.count(),
                   "a routine's body starts outside the library");
      linker.FindDocAnchor(record.Name);
      linker.LinkRoutine(record.Name, nullptr);
      fuzz::expect(linker.LinkedNames.indexOf(record.Name) >= 0,
                   "a routine of the index does not link");
    }
    base::StringList out;
    linker.FlushPending(out);
    linker.WriteSections(out);
  };
  return fuzz::run(argc, argv, target);
}
