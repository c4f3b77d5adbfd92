/*
 * Turns library text into a name index of assembly routines and collects the bodies a program asks
 * for into front, main and back sections. ParseLibrary takes out version, colour and constant
 * lines and appends the rest to LibraryLines, shared by all libraries; BuildIndex then records
 * where the bodies start and sorts the entries by name. LinkRoutine copies a requested body once,
 * after the routines it relates to, while SupplyRoutine notes names the program defines itself.
 * Library bodies displaced that way are left out when WriteSections puts the sections together.
 * The withdrawn bodies are kept as positions in LibraryLines, so they hold only while the loaded
 * text stays the same.
 */
#include "ccomp/linker/AutoLinker.h"

#include <algorithm>
#include <utility>

#include "base/Files.h"
#include "base/Text.h"

namespace ccomp {

namespace textutil {

// Control characters count as blanks too. The cast to unsigned keeps bytes from 0x80 up, such as
// accented letters, from comparing as negative and being trimmed.
std::string trimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= 32) ++b;
  return std::string(s.substr(b));
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Lowering does not change the length, so the position found also fits the original haystack.
size_t findNoCase(std::string_view haystack, std::string_view needle) {
  return lowerAscii(haystack).find(lowerAscii(needle));
}

// Accepts blanks and one sign before decimal digits, but nothing after them, so callers trim the
// right end. The result must lie between -2147483648 and 4294967295. An out-of-range negative
// number has already been written to value when false is returned.
bool parseInt(std::string_view s, long long& value) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i >= s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Testing after each digit stops long input before v can overflow.
    if (v > 0xFFFFFFFFLL) return false;
  }
  value = negative ? -v : v;
  return value >= -2147483648LL && value <= 0xFFFFFFFFLL;
}

}  // namespace textutil

using namespace textutil;

namespace {

// The tag must be given in lower case, since only the line is folded.
bool startsWithNoCase(std::string_view line, std::string_view tag) {
  return line.size() >= tag.size() && lowerAscii(line.substr(0, tag.size())) == tag;
}

// A body ends at the first line that holds an end mark or another header
// anywhere in it, whatever the letter case.
bool endsBody(std::string_view line) {
  return findNoCase(line, ";#end") != std::string::npos ||
         findNoCase(line, ";alnk:") != std::string::npos;
}

unsigned char foldAz(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Names compare without regard to case for the letters a to z only.
bool nameLess(const std::string& a, const std::string& b) {
  // Bytes compare as unsigned, and a name that is the beginning of another sorts before it. This
  // order ignores case, while FindRoutine matches case exactly.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = foldAz(static_cast<unsigned char>(a[i]));
    const unsigned char y = foldAz(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace

// The base library's lines are read again by Reload through the stored pointer, so the list must
// outlive this object.
AutoLinker::AutoLinker(const base::StringList* baseLibrary) : BaseLibrary(baseLibrary) {
  if (BaseLibrary) ParseLibrary(*BaseLibrary);
  ClearLinkLists();
}

// The base library is parsed first and the files follow in list order; that order feeds SortIndex
// and so affects which of two equal names links. The link lists are not touched here.
void AutoLinker::Reload() {
  Index.clear();
  DefLines.clear();
  DefLinesCopy.clear();
  LibraryLines.clear();
  Problems.clear();
  if (BaseLibrary) ParseLibrary(*BaseLibrary);
  for (const auto& path : LibraryFiles) {
    if (!base::files::exists(path)) continue;  // a missing library is skipped quietly
    base::StringList lines;
    if (!base::files::isRegularFile(path) || !lines.loadFromFile(path)) {
      Problems.add(base::text::msg("Nem lehet beolvasni a library file-t: ") +
                   base::text::utf8ToCp1250(path));
      continue;
    }
    ParseLibrary(lines, path);
  }
}

void AutoLinker::ClearLinkLists() {
  LinkedNames.clear();
  Pending.clear();
  Front.clear();
  Main.clear();
  Back.clear();
  SuppliedNames.clear();
  SharedBodyClashes.clear();
  withdrawnBodies_.clear();
}

void AutoLinker::addProblem(std::string_view libraryName, int lineNumber, std::string_view what,
                            const std::string& line) {
  Problems.add(base::text::utf8ToCp1250(libraryName) + ", " + std::to_string(lineNumber) +
               base::text::msg(". sor: ") + base::text::msg(what) + ": " + line);
}

// The index is built after the whole text is read, so the last version or colour line of a library
// applies to all its entries, wherever it stands. The values are reset at the start and do not
// carry over from the previous library.
void AutoLinker::ParseLibrary(const base::StringList& lines, std::string_view libraryName) {
  Version.clear();
  BackColor = ParseColor("255,255,255");
  TextColor = ParseColor("0,0,0");
  // Lines taken out below shift the positions in LibraryLines, so sourceLines_ keeps the original
  // number of every kept line, counted from this start.
  const int first = LibraryLines.count();
  sourceLines_.clear();
  int lineNumber = 0;
  for (const auto& raw : lines) {
    ++lineNumber;
    std::string line = DecodeLibraryLine(raw);
    if (startsWithNoCase(line, ";ver:")) {
      const size_t b = line.find_first_not_of(" \t", 5);
      Version = b == std::string::npos ? std::string() : line.substr(b);
    } else if (startsWithNoCase(line, ";colb:") || startsWithNoCase(line, ";colf:")) {
      bool ok = true;
      const int color = ParseColor(line.size() > 7 ? std::string_view(line).substr(7) : "", &ok);
      if (!ok)
        addProblem(libraryName, lineNumber, "hibás színérték", line);
      else if (startsWithNoCase(line, ";colb:"))
        BackColor = color;
      else
        TextColor = color;
    } else if (startsWithNoCase(line, ";def:")) {
      // The parsed text serves only as a check here: the constant is stored as the original line,
      // and a bad one is reported and dropped.
      if (std::string text; !DefLineText(line, text)) {
        addProblem(libraryName, lineNumber, "hibás konstans", line);
        continue;
      }
      DefLines.add(line);
      DefLinesCopy.add(line);
    } else {
      LibraryLines.add(std::move(line));
      sourceLines_.push_back(lineNumber);
    }
  }
  BuildIndex(first, libraryName);
  sourceLines_.clear();
}

// The choice is made line by line: valid UTF-8 with bytes above ASCII is converted, and other
// lines pass as they are, taken to be in code page 1250 already.
std::string AutoLinker::DecodeLibraryLine(const std::string& line) {
  const bool multiByte = std::any_of(line.begin(), line.end(),
                                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (multiByte && base::text::isValidUtf8(line)) return base::text::utf8ToCp1250(line);
  return line;
}

// A header at position 10 with two tag lines gives n = 2, so its body starts at 13. An alias entry
// has no body of its own, and its name may be a comma list, which makes one entry per name; a
// header without an alias keeps its name text whole.
void AutoLinker::BuildIndex(int firstLine, std::string_view libraryName) {
  if (firstLine == 0) Index.clear();
  std::string messages;
  for (int i = firstLine; i < LibraryLines.count(); ++i) {
    const std::string& raw = LibraryLines[i];
    if (raw.empty() || raw[0] != ';') continue;
    std::string line = raw;
    std::replace(line.begin(), line.end(), '\t', ' ');
    line = trimLeft(line);
    EDataIndex record;
    std::string message;
    if (!ParseHeaderLine(line, record, message)) continue;
    if (!message.empty()) {
      // The alias wins at link time; tell the programmer that the marks are lost.
      const size_t at = message.find("%s");
      // Outside ParseLibrary sourceLines_ may be empty; the position counted from 1 is reported
      // then.
      const size_t kept = static_cast<size_t>(i - firstLine);
      message.replace(
          at, 2,
          std::to_string(kept < sourceLines_.size() ? sourceLines_[kept] : i - firstLine + 1));
      Problems.add(libraryName.empty() || libraryName == "bázis library"
                       ? message
                       : base::text::utf8ToCp1250(libraryName) + ": " + message);
    }
    const int n = ReadHeaderTags(i, record);
    if (record.Alias.empty()) {
      record.FirstLine = i + n + 1;
      AddEntry(record);
    } else {
      record.FirstLine = i + n;
      base::StringList names;
      SplitNameList(names, record.Name);
      for (const auto& name : names) {
        record.Name = name;
        AddEntry(record);
      }
    }
  }
  SortIndex();
}

// The order of the cuts matters: the '!' marks go first, then the alias tail, then the part after
// '@'. For ";alnk: ROUT ! @A,B" this sets IsFront, Related "A,B" and Name "ROUT". Returns false
// when the line is no header.
bool AutoLinker::ParseHeaderLine(const std::string& line, EDataIndex& record,
                                 std::string& message) {
  record = EDataIndex{};
  record.BackColor = BackColor;
  record.TextColor = TextColor;
  if (!startsWithNoCase(line, ";alnk:")) return false;
  std::string s = trimLeft(line.substr(6));
  const bool hasAlias = findNoCase(s, "alias") != std::string::npos;
  if (hasAlias && (s.find('!') != std::string::npos || s.find('@') != std::string::npos)) {
    if (!message.empty()) message += "\r\n";
    message += base::text::msg(
        "A(z) bázis library %s. sorában nem lehet az 'alias' szekció mellett front jelzés ('!') "
        "és/vagy kapcsolódú rutinok ('@' jel).");
  }
  if (s.find('!') != std::string::npos) {
    record.IsFront = true;
    s.erase(std::remove(s.begin(), s.end(), '!'), s.end());
  }
  if (const size_t a = findNoCase(s, "alias"); a != std::string::npos) {
    record.Alias = trim(s.substr(a + 5));
    s = s.substr(0, a);
  }
  if (const size_t at = s.find('@'); at != std::string::npos) {
    record.Related = trim(s.substr(at + 1));
    s = s.substr(0, at);
  }
  record.Name = trim(s);
  return true;
}

// Reads the tag lines directly below the header and stops at the first other line; the count lets
// the caller find the body. Repeated remarks join with a line break and lists with a comma, while
// use and author texts join without a separator.
int AutoLinker::ReadHeaderTags(int headerLine, EDataIndex& record) const {
  int count = 0;
  for (int i = headerLine + 1; i < LibraryLines.count(); ++i) {
    const std::string& line = LibraryLines[i];
    const std::string tag = lowerAscii(std::string_view(line).substr(0, 5));
    const std::string value = line.size() > 5 ? trim(std::string_view(line).substr(5)) : "";
    if (tag == ";use:") {
      record.Use += value;
    } else if (tag == ";rem:") {
      if (!record.Remark.empty()) record.Remark += "\r\n";
      record.Remark += value;
    } else if (tag == ";aut:") {
      record.Author += value;
    } else if (tag == ";lst:") {
      if (!record.List.empty()) record.List += ",";
      record.List += value;
    } else {
      break;
    }
    ++count;
  }
  std::string remark;
  for (char c : record.Remark) {
    if (c == '|')
      remark += "\r\n";
    else
      remark += c;
  }
  record.Remark = std::move(remark);
  return count;
}

// Empty items are kept, so "A,,B" gives three names and an empty text gives one empty name.
void AutoLinker::SplitNameList(base::StringList& list, std::string_view text) {
  list.clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    list.add(trim(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

void AutoLinker::AddEntry(const EDataIndex& record) {
  EDataIndex entry = record;
  entry.Version = Version;
  entry.BackColor = BackColor;
  entry.TextColor = TextColor;
  Index.push_back(std::move(entry));
}

// Reduces a constant line to name and value and works out a single sum: ";def: SIZE 10+5 // x"
// becomes "SIZE 15". With "1+2+3" the part after the first plus is no number, so the line is
// refused. A value without a plus is not checked.
bool AutoLinker::DefLineText(std::string_view line, std::string& text) {
  text = line.size() > 5 ? std::string(line.substr(5)) : std::string();
  std::replace(text.begin(), text.end(), '\t', ' ');
  text = trim(text);
  if (const size_t c = text.find("//"); c != std::string::npos) text = trim(text.substr(0, c));
  if (text.empty()) return false;
  const size_t blank = text.find(' ');
  if (text.find('+') == std::string::npos || blank == std::string::npos) return true;
  const std::string rest = text.substr(blank + 1);
  const size_t plus = rest.find('+');
  long long a = 0, b = 0;
  if (!parseInt(trim(rest.substr(0, plus)), a) || !parseInt(trim(rest.substr(plus + 1)), b))
    return false;
  text = text.substr(0, blank) + " " + std::to_string(a + b);
  return true;
}

// Red is the lowest byte: "255,128,0" gives 255 + 256 * 128 = 33023. A list without exactly three
// items counts as black and still succeeds; an item that is no number returns 0 and clears ok.
int AutoLinker::ParseColor(std::string_view text, bool* ok) {
  base::StringList items;
  const std::string t = trim(text);
  size_t start = 0;
  for (;;) {
    const size_t comma = t.find(',', start);
    items.add(t.substr(start, comma == std::string::npos ? t.npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (items.count() != 3) items = base::StringList({"0", "0", "0"});
  long long rgb[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (!parseInt(items[i], rgb[i])) {
      if (ok) *ok = false;
      return 0;
    }
  }
  // Items above 255 run into the next byte, as the colour layout adds them up.
  const unsigned long long value = static_cast<unsigned long long>(rgb[0]) +
                                   256ULL * static_cast<unsigned long long>(rgb[1]) +
                                   65536ULL * static_cast<unsigned long long>(rgb[2]);
  if (ok) *ok = true;
  return static_cast<int>(static_cast<uint32_t>(value));
}

void AutoLinker::copyBody(int firstLine, base::StringList* to) const {
  const int end = firstLine + bodyLength(firstLine);
  for (int i = firstLine; i < end; ++i) to->add(LibraryLines[i]);
}

// Without an end mark the body runs to the next header or to the end of LibraryLines, which may be
// in the library loaded after this one.
int AutoLinker::bodyLength(int firstLine) const {
  int i = std::max(firstLine, 0);
  while (i < LibraryLines.count() && !endsBody(LibraryLines[i])) ++i;
  return i - firstLine;
}

namespace {
bool holds(const base::StringList& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();  // case-sensitive
}
}  // namespace

// Tells the linker that the program defines this name. If its body is not linked yet, adding the
// name to LinkedNames makes a later LinkRoutine return at once. If the body is already in a
// section, it is marked as withdrawn, unless another linked alias still needs it, which is
// recorded as a clash.
void AutoLinker::SupplyRoutine(const std::string& name) {
  if (holds(SuppliedNames, name)) return;
  SuppliedNames.add(name);
  const std::string body = BodyName(name);
  const int at = body.empty() ? -1 : FindRoutine(body);
  const int firstLine = at >= 0 ? Index[static_cast<size_t>(at)].FirstLine : -1;
  const bool shared = at >= 0 && sharedBody(body);
  // The start line identifies the body, so withdrawing it through one name counts for its other
  // names too.
  const bool bodyStands = at >= 0 && holds(LinkedNames, body) &&
                          std::find(withdrawnBodies_.begin(), withdrawnBodies_.end(), firstLine) ==
                              withdrawnBodies_.end();
  // A shared body that another name of it brought holds this name's label too, and cannot
  // leave without that name's: the first such name is told.
  if (shared && bodyStands) {
    // The body's own name is passed over because LinkRoutine lists it whenever an alias brings the
    // body in; it does not show that the body was asked for directly.
    for (const std::string& linked : LinkedNames)
      if (linked != name && linked != body && !holds(SuppliedNames, linked) &&
          BodyName(linked) == body) {
        if (!holds(LinkedNames, name)) LinkedNames.add(name);
        SharedBodyClashes.push_back({linked, name});
        return;
      }
  }
  if (!holds(LinkedNames, name)) {
    LinkedNames.add(name);
    // Only a body linked for itself leaves; one linked by another name stays.
    if (!(shared && bodyStands)) return;
  }
  if (bodyStands) withdrawnBodies_.push_back(firstLine);
}

// Sections hold bare lines with no note of their origin, so a withdrawn body is found by comparing
// its text with LibraryLines. The found flags are shared by the three sections, so one withdrawal
// removes one copy. Lines already in skip cannot match again, which keeps two bodies with equal
// text from claiming the same copy.
void AutoLinker::appendSection(const base::StringList& section, base::StringList& out,
                               std::vector<bool>& found) const {
  std::vector<bool> skip(static_cast<size_t>(section.count()), false);
  for (size_t w = 0; w < withdrawnBodies_.size(); ++w) {
    const int first = withdrawnBodies_[w];
    const int length = bodyLength(first);
    if (found[w] || length == 0) continue;
    for (int at = 0; at + length <= section.count() && !found[w]; ++at) {
      int j = 0;
      while (j < length && !skip[static_cast<size_t>(at + j)] &&
             section[at + j] == LibraryLines[first + j])
        ++j;
      if (j < length) continue;
      std::fill_n(skip.begin() + at, length, true);
      found[w] = true;
    }
  }
  for (int i = 0; i < section.count(); ++i)
    if (!skip[static_cast<size_t>(i)]) out.add(section[i]);
}

// The name enters LinkedNames before its dependencies are followed, so routines that refer to each
// other in a circle do not recurse without end. An unknown name is ignored and not recorded.
void AutoLinker::LinkRoutine(const std::string& name, base::StringList* target) {
  if (holds(LinkedNames, name)) return;
  const int at = FindRoutine(name);
  if (at < 0) return;
  LinkedNames.add(name);
  // Copy the fields: linking dependencies may not touch the index, but keep
  // this independent of it anyway.
  const EDataIndex entry = Index[static_cast<size_t>(at)];
  if (!entry.Alias.empty()) {
    // The body would bring the label of a name the program defines itself, or is missing
    // because the program's routine took its place.
    const std::string body = BodyName(name);
    for (const std::string& supplied : SuppliedNames)
      if (BodyName(supplied) == body) {
        SharedBodyClashes.push_back({name, supplied});
        break;
      }
    LinkRoutine(entry.Alias, target);
    return;
  }
  if (!entry.Related.empty()) {
    base::StringList related;
    SplitNameList(related, entry.Related);
    // What a front routine relates to must go to the front with it, ahead of the body copied
    // below.
    for (const auto& item : related) LinkRoutine(item, entry.IsFront ? &Front : target);
  }
  // A front entry ignores the caller's target; other bodies go to the target, or to Back when none
  // is given.
  copyBody(entry.FirstLine, entry.IsFront ? &Front : target ? target : &Back);
}

void AutoLinker::FlushPending(base::StringList& to) {
  for (auto& line : Pending) to.add(std::move(line));
  Pending.clear();
}

// Lines still waiting in Pending are not written; FlushPending has to move them into a list first.
void AutoLinker::WriteSections(base::StringList& out) const {
  std::vector<bool> found(withdrawnBodies_.size(), false);
  appendSection(Front, out, found);
  out.add(base::text::msg(kFrontEndMarker));
  appendSection(Main, out, found);
  out.add(base::text::msg(kMainEndMarker));
  appendSection(Back, out, found);
}

// Compares with exact case and returns the first match, so among equal names the order left by
// SortIndex decides. The index is sorted without regard to case, so a binary search with this
// comparison would not fit it.
int AutoLinker::FindRoutine(std::string_view name) const {
  for (size_t i = 0; i < Index.size(); ++i)
    if (Index[i].Name == name) return static_cast<int>(i);
  return -1;
}

// Gives an empty string when the name or a link of the chain is missing. In a circle such as A to
// B to A the hop count reaches the index size and the result is empty too.
std::string AutoLinker::BodyName(std::string_view name) const {
  int at = FindRoutine(name);
  // An alias names the entry whose body links; a chain of them ends within the index's size.
  for (size_t hops = 0; at >= 0 && !Index[static_cast<size_t>(at)].Alias.empty(); ++hops)
    at = hops < Index.size() ? FindRoutine(Index[static_cast<size_t>(at)].Alias) : -1;
  return at >= 0 ? Index[static_cast<size_t>(at)].Name : std::string();
}

// True when at least one alias, directly or through a chain, ends at this body.
bool AutoLinker::sharedBody(std::string_view bodyName) const {
  return std::any_of(Index.begin(), Index.end(), [&](const EDataIndex& entry) {
    return !entry.Alias.empty() && BodyName(entry.Name) == bodyName;
  });
}

// Follows aliases but returns the body's own lines only, without those of related routines; an
// unknown name gives an empty list.
base::StringList AutoLinker::RoutineBody(std::string_view name) const {
  base::StringList body;
  const std::string bodyName = BodyName(name);
  if (const int at = bodyName.empty() ? -1 : FindRoutine(bodyName); at >= 0)
    copyBody(Index[static_cast<size_t>(at)].FirstLine, &body);
  return body;
}

// The tag matches in any case, the name exactly. The result is a position in LibraryLines, not a
// line number of the library file.
int AutoLinker::FindDocAnchor(std::string_view name) const {
  for (int i = 0; i < LibraryLines.count(); ++i) {
    const std::string& line = LibraryLines[i];
    if (startsWithNoCase(line, ";doc:") && trim(std::string_view(line).substr(5)) == name) return i;
  }
  return -1;
}

// A missing separator gives npos, the largest value, so the minimum picks the one present, or the
// whole text if neither is.
std::string AutoLinker::FirstRemarkLine(std::string_view remark) {
  const size_t crlf = remark.find("\r\n");
  const size_t bar = remark.find('|');
  return std::string(remark.substr(0, std::min(crlf, bar)));
}

// Both arguments are ignored and the whole index is sorted. With just two entries of the same
// name, the closing swap puts the second first, and FindRoutine then picks it. Another sorting
// algorithm could therefore change which routine links.
void AutoLinker::SortIndex(int, int) {
  // Quicksort with the last entry as pivot. Equal names keep the order this
  // partition gives them, which decides which of two libraries' routines links.
  // The smaller side recurses and the larger one loops, so the depth stays small.
  auto partition = [this](int lo, int hi) {
    const std::string pivot = Index[static_cast<size_t>(hi)].Name;
    // Entries from lo up to s - 1 sort before the pivot, and those from s up to i - 1 do not; the
    // swap after the loop puts the pivot between them.
    int s = lo;
    for (int i = lo; i < hi; ++i) {
      if (nameLess(Index[static_cast<size_t>(i)].Name, pivot)) {
        std::swap(Index[static_cast<size_t>(i)], Index[static_cast<size_t>(s)]);
        ++s;
      }
    }
    std::swap(Index[static_cast<size_t>(hi)], Index[static_cast<size_t>(s)]);
    return s;
  };
  auto sort = [&](auto& self, int lo, int hi) -> void {
    while (lo < hi) {
      const int p = partition(lo, hi);
      if (p - lo < hi - p) {
        self(self, lo, p - 1);
        lo = p + 1;
      } else {
        self(self, p + 1, hi);
        hi = p - 1;
      }
    }
  };
  if (!Index.empty()) sort(sort, 0, static_cast<int>(Index.size()) - 1);
}

}  // namespace ccomp
