// The "#" preprocessor (defines and conditional blocks) and the macros.
#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "asm/AsmUtil.h"
#include "asm/z80asm.h"
#include "base/Text.h"

using namespace asmtext;

using base::text::msg;

namespace {
// Which names of a body are replaced, always where a name stands as a whole
// word outside quotes: a parameter also right after a "." (obj.x, h.n, buf.n
// and e1.n take the argument as n.H does), a label not there (a structure
// member of the label's name is no reference to it).
enum class Match : uint8_t { Parameter, Label };

// Whether c belongs to a name as the evaluator reads it: a word, or a "."
// between its parts (obj.x, tbl.H).
bool isNameChar(char c) { return isWordChar(c) || c == '.'; }

// Replaces each name by its value where it stands as a whole word, in one
// pass, so that a value is never searched again (an argument that holds
// another parameter's name stays as the caller wrote it). A name inside a
// longer word (djnz for n), inside a number (20h, 0FFh, $1F for h or F) or
// inside a quoted text ("Energy", 'n') stays. A "." may follow a word
// (label.H). Where names overlap the first listed wins, so the callers list
// the longer ones first. False, with out incomplete, once out would pass
// limit. Each name with a "." that a replacement right after a "." changed
// is added to dotted as the text held it (spr.x), once.
bool replaceNames(const std::string& text, const std::vector<std::string>& names,
                  const std::vector<std::string>& values, Match match, size_t limit,
                  std::string& out, std::vector<std::string>* dotted = nullptr) {
  out.clear();
  char quote = 0;
  const auto startsWord = [&](size_t i) {
    if (i == 0) return true;
    const char before = text[i - 1];
    // "$" before digits and letters makes them a hexadecimal number.
    return !isWordChar(before) && before != '$' && (match == Match::Parameter || before != '.');
  };
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (isQuote(c) && !afApostrophe(text, i)) {
      quote = c;
    } else if (startsWord(i)) {
      size_t n = 0;
      while (n < names.size() &&
             (names[n].empty() || text.compare(i, names[n].size(), names[n]) != 0 ||
              (i + names[n].size() < text.size() && isWordChar(text[i + names[n].size()]))))
        ++n;
      if (n < names.size()) {
        if (dotted && i > 0 && text[i - 1] == '.') {
          size_t from = i, to = i + names[n].size();
          while (from > 0 && isNameChar(text[from - 1])) --from;
          while (to < text.size() && isNameChar(text[to])) ++to;
          std::string name = text.substr(from, to - from);
          if (std::find(dotted->begin(), dotted->end(), name) == dotted->end())
            dotted->push_back(std::move(name));
        }
        out += values[n];
        if (out.size() > limit) return false;
        i += names[n].size();
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out.size() <= limit;
}

std::vector<std::string> splitParams(const std::string& inner) {
  std::vector<std::string> items;
  if (inner.empty()) return items;
  size_t start = 0;
  while (true) {
    const size_t comma = inner.find(',', start);
    if (comma == std::string::npos) {
      if (start < inner.size()) items.push_back(inner.substr(start));
      break;
    }
    items.push_back(inner.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

// Whether a text, blanks at its end aside, ends in ",".
bool endsInComma(std::string_view text) {
  const size_t last = text.find_last_not_of(" \t");
  return last != std::string_view::npos && text[last] == ',';
}

// Whether the line goes on with the items of an enumeration or a structure
// whose line before ends in ","; continues then tells whether the items go on
// after it too. Such a line holds items, not a label and a word ("hp.b, n.b"),
// so it is not split; a "#" line among them is.
bool continuesItems(std::string_view line, bool& continues) {
  if (!continues || line[0] == '#') return false;
  continues = endsInComma(line);
  return true;
}

// After a line was split: whether items of its enumeration or structure go
// on on the next line.
void noteItemsLine(std::string_view line, const AsmRowStruct& row, bool& continues) {
  if (row.Directive == "enum" || row.Directive == "struct") continues = endsInComma(line);
}
}  // namespace

bool z80asm::Preprocess(const std::string& line, int index) {
  if (line.empty() || line[0] != '#') return false;
  const std::string lower = base::text::lower(line);
  const auto nameAfter = [&](size_t n) { return trim(line.substr(n)); };
  // A level opened inside a skipped block is skipped too, and definitions
  // there do not act.
  const bool skipping = SkipState();
  if (startsWith(lower, "#define")) {
    const std::string rest = nameAfter(7);
    if (rest.empty()) {
      ReportError(AsmError::BadDefine, index);
      return true;
    }
    if (skipping) return true;
    const size_t blank = rest.find_first_of(" \t");
    DefineArrayElement d;
    d.Name = trim(rest.substr(0, blank));
    if (blank != std::string::npos) d.Value = trim(rest.substr(blank + 1));
    if (base::text::equalsIgnoreCase(d.Name, "MerrowdeskMode")) CompatMode = true;
    Defines.push_back(std::move(d));
    return true;
  }
  if (startsWith(lower, "#undef")) {
    if (skipping) return true;
    const int i = FindDefine(nameAfter(6));
    if (i >= 0) Defines.erase(Defines.begin() + i);
    return true;
  }
  // "#ifdef" and "#ifndef" name what they test; without a name the block
  // is refused and skipped.
  const auto openBlock = [&](size_t keyword, bool whenDefined) {
    const std::string name = nameAfter(keyword);
    if (name.empty()) {
      ReportError(AsmError::MissingConditionName, index, {line.substr(0, keyword)});
      PushCondition(true, index, false);
      return true;
    }
    PushCondition(skipping || (FindDefine(name) >= 0) != whenDefined, index, false);
    return true;
  };
  if (startsWith(lower, "#ifdef")) return openBlock(6, true);
  if (startsWith(lower, "#ifndef")) return openBlock(7, false);
  const auto unbalanced = [&](const char* word) {
    ReportError(AsmError::UnopenedDirective, index, {word});
  };
  if (startsWith(lower, "#endif")) {
    if (CondStack.empty()) unbalanced("#endif");
    PopCondition();
    return true;
  }
  if (startsWith(lower, "#else")) {
    if (CondStack.empty()) {
      unbalanced("#else");
      return true;
    }
    // One "#else" a block: a second one is refused and changes nothing.
    CondLevel& level = CondLevels.back();
    if (level.ElseLine >= 0) {
      ReportError(AsmError::SecondElse, index, {std::to_string(SourceLineOfLine(level.ElseLine))});
      return true;
    }
    level.ElseLine = index;
    const bool outerSkips = CondStack.size() >= 2 && CondStack[CondStack.size() - 2];
    CondStack.back() = outerSkips ? true : !CondStack.back();
    return true;
  }
  if (startsWith(lower, "#macro")) {
    PushCondition(true, index, true);
    return false;
  }
  // Directive words written with "#" are directives, at the start of a line
  // as after a label: the line assembly runs (or refuses) them.
  for (const char* word :
       {"#incbin", "#prgentry", "#genbinary", "#genbin", "#genlist", "#phase", "#endphase"})
    if (startsWith(lower, word) && (lower.size() == std::string_view(word).size() ||
                                    lower[std::string_view(word).size()] == ' '))
      return false;
  if (startsWith(lower, "#endm")) {
    if (CondStack.empty()) unbalanced("#endm");
    // A block the body opened and never closed ends with the definition.
    while (!CondLevels.empty() && !CondLevels.back().Macro) {
      ReportError(AsmError::MissingEndif, CondLevels.back().Line);
      PopCondition();
    }
    PopCondition();
    return true;
  }
  return true;
}

int z80asm::FindMacro(const std::string& name) const {
  for (size_t i = 0; i < Macros.size(); ++i)
    if (Macros[i].Name == name) return static_cast<int>(i);
  return -1;
}

void z80asm::SortByLength(std::vector<std::string>& list, std::vector<std::string>* paired) {
  if (list.size() < 2) return;
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 0; i + 1 < list.size(); ++i) {
      if (list[i].size() < list[i + 1].size()) {
        std::swap(list[i], list[i + 1]);
        if (paired && i + 1 < paired->size()) std::swap((*paired)[i], (*paired)[i + 1]);
        swapped = true;
      }
    }
  }
}

void z80asm::ExpandMacros() {
  // Collection. The file of a line is followed as the file markers pass, so
  // that finding it costs nothing per line.
  int open = -1, openLine = -1;
  std::string module = FileName;
  // A definition in a block the conditions skip does not exist: the blocks
  // are followed here as the pre-pass follows them, and what they report is
  // reported there (so it is dropped here).
  ResetDefines(true);
  const auto followConditions = [&](const std::string& line, int i) {
    const size_t errors = ErrorList.size();
    const int count = ErrorCount;
    const std::string last = LastError;
    Preprocess(line, i);
    ErrorList.resize(errors);
    ErrorCount = count;
    LastError = last;
  };
  bool skippedDefinition = false;
  for (int i = 0; i < ProcessedLines.count(); ++i) {
    if (Rows.isFileMarker(i)) module = withoutStars(std::string(Rows.raw(i)));
    const std::string_view view = ProcessedLines[i];
    if (view.empty()) continue;
    // Both words looked for here begin with "#"; other lines need no folding.
    if (view[0] != '#' && open < 0) continue;
    const std::string line(view);
    const std::string lower = line[0] == '#' ? base::text::lower(line) : std::string();
    if (skippedDefinition) {
      skippedDefinition = lower != "#endm";
      continue;
    }
    if (open < 0 && !startsWith(lower, "#macro")) {
      if (!lower.empty()) followConditions(line, i);
      continue;
    }
    if (open < 0 && SkipState()) {
      skippedDefinition = true;
      continue;
    }
    if (startsWith(lower, "#macro")) {
      if (open >= 0) {
        ReportError(AsmError::NestedMacro, i);
        return;
      }
      AsmRowStruct row;
      SplitLine(line, row, i);
      // The first definition of a name stands; a second one is refused (its
      // body is still collected, under the same name, and never used).
      if (FindMacro(row.Macro) >= 0) ReportError(AsmError::MacroExists, i, {row.Macro});
      MacroElement m;
      m.Name = row.Macro;
      m.Params = row.Operand1;
      m.Module = module;
      Macros.push_back(std::move(m));
      open = static_cast<int>(Macros.size()) - 1;
      openLine = i;
    } else if (lower == "#endm") {
      open = -1;
    } else if (open >= 0) {
      Macros[static_cast<size_t>(open)].Body.add(line);
      Macros[static_cast<size_t>(open)].BodyMap.push_back(Rows.row(i));
    }
  }
  ResetDefines(true);
  if (open >= 0) {
    ReportError(AsmError::MissingEndm, openLine);
    return;
  }

  // Without macros nothing expands: the scan only reports the lines whose
  // words are neither directives nor mnemonics, and the lists stay in place.
  if (Macros.empty()) {
    AsmRowStruct row;
    bool continues = false;
    for (int i = 0; i < ProcessedLines.count(); ++i) {
      if (ProcessedLines[i].empty() || continuesItems(ProcessedLines[i], continues)) continue;
      SplitLineParts(ProcessedLines[i], row, i, false);
      noteItemsLine(ProcessedLines[i], row, continues);
    }
    return;
  }

  // Expansion, depth first: the lines of an expanded body are scanned (and
  // their calls expanded) right after their call line, before the lines
  // that follow it. The lists are rebuilt so that errors name the right line.
  // The old rows keep their texts in the pool: a row moves over whole.
  using Row = asmtext::SourceRows::Row;
  std::vector<Row> src = Rows.takeRows();
  Rows.reserve(src.size());
  // What was reported before moves with its row.
  std::vector<int> newRow(src.size(), -1);
  const size_t errorsBefore = ErrorList.size(), warningsBefore = Warnings.size();
  int counter = 0;
  bool inDefinition = false, stopped = false;
  int openExpansion = -1;  // the expansion whose body is being scanned
  module = FileName;       // now the file of the last row added
  std::function<void(const std::vector<Row>&, const base::StringList*, const std::vector<MadeName>*,
                     int)>
      scan = [&](const std::vector<Row>& rows, const base::StringList* lines,
                 const std::vector<MadeName>* notes, int depth) {
        AsmRowStruct row;
        size_t note = 0;
        bool continues = false;
        for (size_t i = 0; i < rows.size(); ++i) {
          if (stopped && depth > 0) return;
          const int j =
              lines ? Rows.add(rows[i], (*lines)[static_cast<int>(i)]) : Rows.moveIn(rows[i]);
          for (; notes && note < notes->size() && (*notes)[note].Row == static_cast<int>(i); ++note)
            MadeNames.push_back({j, (*notes)[note].Written, (*notes)[note].Made});
          if (Rows.isFileMarker(j)) module = withoutStars(std::string(Rows.raw(j)));
          if (depth == 0) newRow[i] = j;
          if (stopped || ProcessedLines[j].empty() || continuesItems(ProcessedLines[j], continues))
            continue;
          SplitLineParts(ProcessedLines[j], row, j, false);
          noteItemsLine(ProcessedLines[j], row, continues);
          if (row.Directive == "#endm") {
            inDefinition = false;
            continue;
          }
          if (row.Macro.empty()) continue;
          if (row.Directive == "#macro") {
            inDefinition = true;
            continue;
          }
          if (inDefinition) continue;
          if (depth >= kMaxMacroDepth) {
            ReportError(AsmError::MacroTooDeep, j);
            stopped = true;
            continue;
          }
          base::StringList body;
          std::vector<Row> bodyMap;
          std::vector<MadeName> made;
          if (!ExpandMacroCall(j, module, counter, row, body, bodyMap, made)) {
            stopped = Budget.Exhausted;
            continue;
          }
          for (const auto& l : body)
            if (!TakeLine(l.size(), j)) {
              stopped = true;
              break;
            }
          if (!stopped) {
            // While its body is scanned the expansion holds every row added,
            // so what the scan reports names the chain of calls.
            const int e = static_cast<int>(Expansions.size());
            Expansions.push_back({Rows.count(), std::numeric_limits<int>::max(), j, openExpansion});
            openExpansion = e;
            scan(bodyMap, &body, &made, depth + 1);
            openExpansion = Expansions[static_cast<size_t>(e)].Outer;
            Expansions[static_cast<size_t>(e)].Last = Rows.count() - 1;
          }
        }
      };
  scan(src, nullptr, nullptr, 0);
  RenumberDiagnostics(newRow, errorsBefore, warningsBefore);
  for (InputFile& input : InputFiles)
    if (input.Row >= 0 && static_cast<size_t>(input.Row) < newRow.size())
      input.Row = newRow[static_cast<size_t>(input.Row)];
}

void z80asm::CollectIncbinFiles() {
  // Every definition of every macro, in whichever branch it stands: another
  // set of defines takes another branch, and the file its incbin reads there
  // must not be written over here either.
  std::vector<MacroElement> definitions;
  AsmRowStruct row;
  const auto savedOnError = OnError;
  OnError = nullptr;  // nothing is reported here: pass 1 and the expansion do that
  bool open = false;
  for (int i = 0; i < ProcessedLines.count(); ++i) {
    const std::string_view line = ProcessedLines[i];
    if (line.size() >= 5 && line[0] == '#' && foldedEquals(line.substr(0, 5), "#endm")) {
      open = false;
    } else if (line.size() >= 6 && line[0] == '#' && foldedEquals(line.substr(0, 6), "#macro")) {
      SplitLineParts(line, row, -1, false);
      definitions.push_back({row.Macro, row.Operand1, {}, {}, {}});
      open = true;
    } else if (open) {
      definitions.back().Body.add(std::string(line));
    }
  }
  // The calls are recognised as the line split recognises them: by the
  // macro table, which holds them all for the scan.
  std::swap(Macros, definitions);
  std::set<std::pair<size_t, std::string>> expanded;
  std::unordered_map<std::string, std::string> foundFiles;  // name -> path, "" when none
  size_t produced = 0;
  std::function<void(std::string_view, int, int)> scan = [&](std::string_view line, int at,
                                                             int depth) {
    if (line.empty() || !SplitLineParts(line, row, -1, false)) return;
    if (row.Directive == "incbin" || row.Directive == "#incbin") {
      const std::string& operand = row.Operand1;
      if (operand.empty() || !isQuote(operand[0])) return;
      const size_t close = operand.find(operand[0], 1);
      // A quote left open: the name is searched as written, as the line does.
      const std::string name = OpenQuoteChar(operand) || close == std::string::npos
                                   ? operand
                                   : StripDelimiters(operand.substr(0, close + 1), operand[0]);
      // Each name is looked up once: a macro called thousands of times with
      // a file that is not there would read the folders at every call.
      const auto [known, fresh] = foundFiles.try_emplace(name);
      if (fresh) known->second = LookUpIncludeFile(name);
      if (!known->second.empty()) InputFiles.push_back({known->second, at});
      return;
    }
    if (row.Macro.empty() || row.Directive == "#macro" || depth >= kMaxMacroDepth) return;
    const std::string name = row.Macro, arguments = row.Operand1;
    for (size_t d = 0; d < Macros.size(); ++d) {
      const MacroElement& macro = Macros[d];
      std::vector<std::string> params, args;
      if (macro.Name != name || !expanded.insert({d, arguments}).second ||
          PairMacroArguments(macro.Params, arguments, params, args) != ArgumentFit::Fits)
        continue;
      std::string substituted;
      for (const auto& bodyLine : macro.Body) {
        if (produced > kMaxProcessedBytes || !replaceNames(bodyLine, params, args, Match::Parameter,
                                                           kMaxMacroExpansionBytes, substituted))
          return;
        produced += substituted.size();
        scan(substituted, at, depth + 1);
      }
    }
  };
  // Only a line with the word, or a call of a macro whose body has the word
  // or calls such a macro, can lead to a file.
  const auto holdsIncbin = [](std::string_view line) {
    return findFolded(line, line.size(), "incbin") != std::string::npos;
  };
  // The word before each parenthesis of a line: a call names its macro there.
  const auto calledWords = [](std::string_view line, auto&& take) {
    for (size_t open = line.find('('); open != std::string_view::npos;
         open = line.find('(', open + 1)) {
      size_t end = open;
      while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
      size_t start = end;
      while (start > 0 && line[start - 1] != ' ' && line[start - 1] != '\t' &&
             line[start - 1] != ',' && line[start - 1] != ':' && line[start - 1] != '(')
        --start;
      if (start < end && take(line.substr(start, end - start))) return true;
    }
    return false;
  };
  // The macros that lead to a file: those with the word in their body, and
  // then each that calls one of them, followed back through the calls.
  std::unordered_set<std::string> names, leading;
  for (const MacroElement& macro : Macros) names.insert(macro.Name);
  std::unordered_map<std::string, std::vector<std::string>> calledBy;
  std::vector<std::string> found;
  for (const MacroElement& macro : Macros)
    for (const auto& line : macro.Body) {
      if (holdsIncbin(line) && leading.insert(macro.Name).second) found.push_back(macro.Name);
      calledWords(line, [&](std::string_view word) {
        if (const auto name = names.find(std::string(word)); name != names.end())
          calledBy[*name].push_back(macro.Name);
        return false;
      });
    }
  while (!found.empty()) {
    const std::string name = std::move(found.back());
    found.pop_back();
    for (const auto& caller : calledBy[name])
      if (leading.insert(caller).second) found.push_back(caller);
  }
  const auto callsLeading = [&](std::string_view line) {
    return calledWords(line,
                       [&](std::string_view word) { return leading.count(std::string(word)) > 0; });
  };
  for (int i = 0; i < ProcessedLines.count(); ++i) {
    const std::string_view line = ProcessedLines[i];
    if (holdsIncbin(line) || (!leading.empty() && callsLeading(line))) scan(line, i, 0);
  }
  std::swap(Macros, definitions);
  OnError = savedOnError;
}

z80asm::ArgumentFit z80asm::PairMacroArguments(const std::string& definitionParams,
                                               const std::string& callArguments,
                                               std::vector<std::string>& params,
                                               std::vector<std::string>& args) {
  const auto wrapped = [](const std::string& s) {
    return s.size() >= 2 && s.front() == '(' && s.back() == ')';
  };
  if (!wrapped(definitionParams)) return ArgumentFit::DefinitionParen;
  if (!wrapped(callArguments)) return ArgumentFit::CallParen;
  params = splitParams(definitionParams.substr(1, definitionParams.size() - 2));
  args = splitParams(callArguments.substr(1, callArguments.size() - 2));
  if (params.size() != args.size()) return ArgumentFit::Count;
  SortByLength(params, &args);
  // A quoted argument reaches the body as written: the line that takes it
  // decides what it is. Data and character constants turn its letters into
  // the machine's codes there; incbin looks up a file by its name.
  return ArgumentFit::Fits;
}

bool z80asm::ExpandMacroCall(int j, const std::string& callModule, int& counter,
                             const AsmRowStruct& call, base::StringList& lines,
                             std::vector<asmtext::SourceRows::Row>& map,
                             std::vector<MadeName>& notes) {
  const int mi = FindMacro(call.Macro);
  if (mi < 0) return false;
  const MacroElement& macro = Macros[static_cast<size_t>(mi)];
  if (macro.Body.empty()) return false;
  std::vector<std::string> params, args;
  switch (PairMacroArguments(macro.Params, call.Operand1, params, args)) {
    case ArgumentFit::Fits:
      break;
    case ArgumentFit::DefinitionParen:
      ReportError(AsmError::MacroDefinitionParen, j);
      return false;
    case ArgumentFit::CallParen:
      ReportError(AsmError::MacroCallParen, j);
      return false;
    case ArgumentFit::Count:
      ReportError(AsmError::MacroArgumentCount, j);
      return false;
  }

  base::StringList body = macro.Body;
  std::vector<std::string> labels;
  AsmRowStruct row;
  const auto savedOnError = OnError;
  OnError = nullptr;
  // A line that continues an enumeration or a structure (the line before it
  // in the definition ends in ",") holds items, never a label.
  bool continues = false;
  for (const auto& line : body) {
    if (!line.empty() && continuesItems(line, continues)) continue;
    SplitLine(line, row, -1);
    noteItemsLine(line, row, continues);
    if (!row.Label.empty()) {
      std::string label = row.Label;
      if (label.back() == ':') label.pop_back();
      if (!label.empty()) labels.push_back(label);
    }
  }
  OnError = savedOnError;
  SortByLength(labels, nullptr);
  const std::string prefix = "@Macro_" + std::to_string(counter) + "_";
  std::vector<std::string> prefixed;
  for (const auto& label : labels) prefixed.push_back(prefix + label);
  // What one expansion produces is bounded: a macro that calls itself with
  // a growing argument ends here instead of exhausting the memory.
  size_t produced = 0;
  std::string substituted, made;
  std::vector<std::string> dotted;
  notes.clear();
  for (int i = 0; i < body.count(); ++i) {
    std::string& line = body[i];
    const size_t room = kMaxMacroExpansionBytes - std::min(produced, kMaxMacroExpansionBytes);
    dotted.clear();
    bool fits = replaceNames(line, params, args, Match::Parameter, room, substituted, &dotted) &&
                replaceNames(substituted, labels, prefixed, Match::Label, room, line);
    produced += line.size();
    fits = fits && produced <= kMaxMacroExpansionBytes;
    if (!fits) {
      ReportError(AsmError::MacroTooBig, j, {std::to_string(kMaxMacroExpansionBytes >> 20)});
      Budget.Exhausted = true;
      return false;
    }
    // A name whose part after a "." a parameter replaced: what the body
    // wrote and what the call made of it, for a message that names it.
    for (const std::string& name : dotted) {
      replaceNames(name, params, args, Match::Parameter, kMaxMacroExpansionBytes, substituted);
      replaceNames(substituted, labels, prefixed, Match::Label, kMaxMacroExpansionBytes, made);
      notes.push_back({i, name, made});
    }
  }

  const bool otherFile = macro.Module != callModule;
  lines.clear();
  map.clear();
  lines.add("");
  map.push_back(Rows.MarkerPart("####define Macro_" + macro.Name));
  if (otherFile) {
    lines.add("");
    map.push_back(Rows.MarkerPart("**** " + macro.Module + " ****"));
  }
  for (MadeName& note : notes) note.Row += lines.count();
  for (int i = 0; i < body.count(); ++i) {
    lines.add(std::move(body[i]));
    map.push_back(macro.BodyMap[static_cast<size_t>(i)]);
  }
  lines.add("freemacro " + prefix);
  map.push_back(Rows.MarkerPart("####undef Macro_" + macro.Name));
  if (otherFile) {
    lines.add("");
    map.push_back(Rows.MarkerPart("**** " + callModule + " ****"));
  }
  Rows.setProcessed(j, call.Label);
  MacroCallRows.push_back(j);
  ++counter;
  return true;
}

void z80asm::CollectMacroNames(const base::StringList& lines) {
  ClearMacros();
  // The bounds of the assembly's own pass over the includes; nothing is
  // reported, the collection just ends.
  SourceBudget budget;
  std::function<void(const base::StringList&, int)> collect = [&](const base::StringList& text,
                                                                  int level) {
    for (const auto& raw : text) {
      if (budget.Exhausted || !budget.Take(raw.size())) {
        budget.Exhausted = true;
        return;
      }
      const std::string line = CollapseBlanks(raw);
      if (line.empty()) continue;
      const int cp = CommentPos(line);
      const std::string code = cp > 0 ? line.substr(0, static_cast<size_t>(cp - 1)) : line;
      const std::string lower = base::text::lower(code);
      if (startsWith(lower, "#macro ")) {
        const std::string header = code.substr(7);
        MacroElement m;
        const size_t p = header.find('(');
        if (p != std::string::npos) {
          m.Name = trim(header.substr(0, p));
          m.Params = trim(header.substr(p));
        } else {
          m.Name = trim(header);
        }
        Macros.push_back(std::move(m));
        continue;
      }
      const size_t inc = lower.find("include");
      if (inc == std::string::npos) continue;
      const std::string name = trim(code.substr(inc + 7));
      if (!isQuotedText(name)) continue;
      if (level >= kMaxIncludeDepth) {
        budget.Exhausted = true;
        return;
      }
      const std::string path = FindIncludeFile(name.substr(1, name.size() - 2), -1);
      base::StringList included;
      if (!path.empty() && included.loadFromFile(path)) collect(included, level + 1);
    }
  };
  collect(lines, 0);
}
