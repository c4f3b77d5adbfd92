// The routine library reader against damaged .alnk files: parsing ends with
// its problems listed, and linking every routine it indexed ends too.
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
    for (const auto& record : linker.Index) {
      linker.FindRoutine(record.Name);
      linker.FindDocAnchor(record.Name);
      linker.LinkRoutine(record.Name, nullptr);
    }
    base::StringList out;
    linker.FlushPending(out);
    linker.WriteSections(out);
  };
  return fuzz::run(argc, argv, target);
}
