// The auto-linker: the index of the routine libraries (the built-in library and
// the programmer's .alnk files) and the sections a C compile writes into.
//
// Usage:
//   base::StringList builtin = ccomp::builtinLibraryLines();   // kept by the caller
//   ccomp::AutoLinker linker(&builtin);                         // parses it
//   linker.LibraryFiles.add("/path/my.alnk"); linker.Reload();  // adds user libraries
//   // per compile (the compilers do this themselves):
//   linker.ClearLinkLists(); linker.LinkRoutine("CCMULT", &linker.Pending);
//   linker.FlushPending(linker.Main); linker.WriteSections(output);
// Library problems (bad colour or constant lines, unreadable files) never throw:
// they are collected in Problems, one message a line, and parsing goes on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/StringList.h"

namespace ccomp {

// One routine name of a library.
struct EDataIndex {
  std::string Name;
  std::string Alias;
  std::string Related;
  int FirstLine = 0;
  bool IsFront = false;
  std::string Use;
  std::string Remark;
  std::string Author;
  std::string List;
  std::string Version;
  int BackColor = 0;
  int TextColor = 0;
};

class AutoLinker {
 public:
  // The list is the caller's and must outlive the linker; it may be null.
  explicit AutoLinker(const base::StringList* baseLibrary);

  const base::StringList* BaseLibrary;
  base::StringList LinkedNames;
  base::StringList LibraryLines;
  base::StringList LibraryFiles;  // UTF-8 paths
  base::StringList DefLines;
  base::StringList DefLinesCopy;
  std::vector<EDataIndex> Index;
  std::string Version;
  int BackColor = 0xFFFFFF;
  int TextColor = 0;
  base::StringList Front;
  base::StringList Main;
  base::StringList Back;
  base::StringList Pending;
  base::StringList SuppliedNames;  // names given to SupplyRoutine in this compile
  // A library routine that shares its body with another entry (an alias) and a routine of that
  // body's that the program defines itself: the program's label and the library's body cannot
  // both stand. One pair for each such meeting in this compile, the library's entry first.
  struct SharedBodyClash {
    std::string LibraryEntry;
    std::string ProgramRoutine;
  };
  std::vector<SharedBodyClash> SharedBodyClashes;
  // Messages (CP1250) about library lines that could not be taken, from the
  // last Reload (or the constructor).
  base::StringList Problems;

  void Reload();
  void ClearLinkLists();
  // target null: the routine goes to Back (front routines always to Front).
  void LinkRoutine(const std::string& name, base::StringList* target);
  void FlushPending(base::StringList& to);
  // The program being compiled defines this routine itself (one of its own C
  // functions, by its label). From now on in this compile no library body is
  // linked for the name; a body linked before the definition was met is left
  // out by WriteSections. An alias name only stops later requests: its body is
  // shared with the other names of the alias.
  void SupplyRoutine(const std::string& name);
  // Front, marker, Main, marker, Back, without the bodies that SupplyRoutine withdrew.
  void WriteSections(base::StringList& out) const;
  int FindRoutine(std::string_view name) const;
  // The name of the entry whose body linking `name` copies (itself when it is no alias); empty
  // for a name no library defines.
  std::string BodyName(std::string_view name) const;
  // The lines that linking `name` copies (for an alias name, the body the alias names); none
  // for a name no library defines.
  base::StringList RoutineBody(std::string_view name) const;
  int FindDocAnchor(std::string_view name) const;
  static std::string FirstRemarkLine(std::string_view remark);
  void SortIndex(int = 0, int = 0);

  // Parsing of one library (libraryName names it in problem messages).
  void ParseLibrary(const base::StringList& lines, std::string_view libraryName = "bázis library");
  static std::string DecodeLibraryLine(const std::string& line);
  void BuildIndex(int firstLine, std::string_view libraryName = {});
  bool ParseHeaderLine(const std::string& line, EDataIndex& record, std::string& message);
  int ReadHeaderTags(int headerLine, EDataIndex& record) const;
  static void SplitNameList(base::StringList& list, std::string_view text);
  void AddEntry(const EDataIndex& record);
  // The macro text "NAME VALUE" of a constant line (";def:" NAME VALUE [// comment]), a
  // value of two integers joined by "+" added up. False when the line names no constant or
  // such a value is not two integers; the text is then the line's own, uncomputed.
  static bool DefLineText(std::string_view line, std::string& text);
  // The colour of "R,G,B"; ok turns false when an item is not an integer.
  static int ParseColor(std::string_view text, bool* ok = nullptr);

  static constexpr const char* kFrontEndMarker =
      ";  =============  FRONT SZEKCIÓ VÉGE  =============  ";
  static constexpr const char* kMainEndMarker = ";  =============  FŐSZEKCIÓ VÉGE  =============  ";

 private:
  void addProblem(std::string_view libraryName, int lineNumber, std::string_view what,
                  const std::string& line);
  void copyBody(int firstLine, base::StringList* to) const;
  int bodyLength(int firstLine) const;
  // Appends the section's lines, leaving out the first copy of each withdrawn
  // body not yet found (found[i] turns true for withdrawnBodies_[i]).
  void appendSection(const base::StringList& section, base::StringList& out,
                     std::vector<bool>& found) const;

  std::vector<int> withdrawnBodies_;  // first library lines of bodies to leave out
  // Whether an alias names this entry, so that its body stands for more than one name.
  bool sharedBody(std::string_view bodyName) const;

  std::vector<int> sourceLines_;  // library line number of each kept line while parsing
};

// Text helpers shared by the linker and the compilers.
namespace textutil {
// Without characters up to blank (code 32) at either end.
std::string trim(std::string_view s);
std::string trimLeft(std::string_view s);
// ASCII lower case.
std::string lowerAscii(std::string_view s);
// Case-insensitive (ASCII) search; npos when absent.
size_t findNoCase(std::string_view haystack, std::string_view needle);
// A decimal integer with optional leading blanks and sign; false when the text
// is not one or does not fit 32 bits.
bool parseInt(std::string_view s, long long& value);
}  // namespace textutil

}  // namespace ccomp
