/*
 * Turns an error or warning of the assembler into the Hungarian text shown for it, with the
 * details of the case filled in. Two constant tables hold the texts as UTF-8 templates, and the
 * enum value itself is the index into its table, so table order and enum order must agree. Checks
 * at compile time guard that agreement, which is why the lookups do no searching and no range
 * test. Both message functions pick a template and hand it to one shared helper that converts it
 * to CP1250 and puts in the caller's words. The tables are never written, so calls share no
 * changing state and may come in any order.
 */
#include "asm/AsmErrors.h"

#include "base/Text.h"

namespace {
// In the order of AsmError; the texts stand as the assembler shows them,
// "megengedet" and "definicíóban" included.
constexpr AsmErrorEntry kCatalogue[] = {
    {AsmError::BadEnumValue, 1, "hibás numerikus érték"},
    {AsmError::BadNumber, 1, "Hibás numerikus érték."},
    {AsmError::BadLineSyntax, 2, "Hibás sor szintaxis!"},
    {AsmError::SyntaxError, 2, "Szintaktikai hiba"},
    {AsmError::StructNameDot, 2, "Szintaktikai hiba!"},
    {AsmError::StructNameColon, 2, "Nem támogatott szintaxis!"},
    {AsmError::BadMemoryPage, 2, "Hibás memory page value"},
    {AsmError::BadMnemonic, 3, "Hibás mnemonik: '%1'"},
    {AsmError::BadDataItem, 4, "Hibás értékmegadás"},
    {AsmError::MissingItemParen, 4, "Hiányzó lezáró zárójel!"},
    {AsmError::BadBitNumber, 4, "Hibás sor értékmegadás!"},
    {AsmError::StringNotAllowed, 5, "String nem megengedett"},
    {AsmError::BadExpression, 6, "Hibás matematikai kifejezés!"},
    {AsmError::DivisionByZero, 7, "0-val való osztás!"},
    {AsmError::LabelExists, 20, "Ez a címke / konstans  már létezik!: %1"},
    {AsmError::BadOperandQuoted, 21, "Hibás operandus: '%1'"},
    {AsmError::BadOperand, 21, "Hibás operandus: %1"},
    {AsmError::BadCopyRegister, 21, "Hibás operandus: (hl)"},
    {AsmError::BadRstOperand, 22, "Nem megengedet rst operandus: %1"},
    {AsmError::MissingParen, 100, "Hiányzó zárójel!"},
    {AsmError::MissingSquareBracket, 100, "Hiányzó szögletes zárójel!"},
    {AsmError::MissingParens, 100, "Hiányzó nyitó és vagy záró zárójel."},
    {AsmError::MissingCloseParen, 100, "Hiányzó zárójel: ')'"},
    {AsmError::MissingQuote, 101, "Hiányzó %1 - karakter!"},
    {AsmError::MissingStringQuotes, 101, "Hiányzó string jelölő karakter(ek)!"},
    {AsmError::MissingIncbinQuote, 102, "Hiányzó %1-karakter az 'incbin' direktívában!"},
    {AsmError::BadIncbinParam, 102, "Hibás paraméter az 'incbin' direktívában!"},
    {AsmError::BadIncludeParam, 102, "Hibás paraméter az 'include' direktívában!"},
    {AsmError::ByteTooBig, 120, "8 bites regiszterbe nem lehet ekkora számot beleírni!"},
    {AsmError::PortTooBig, 121, "A port cím csak egy byte-os lehet"},
    {AsmError::RegisterNotUsable, 122, "Nem használható regiszter!"},
    {AsmError::JumpTooFar, 123,
     "A relatív ugrás nem lehetséges! Túl nagy távolságra hivatkozik az ugrás!"},
    {AsmError::MissingReference, 200, "Hiányzó címke vagy referencia: %1"},
    {AsmError::MissingLabel, 200, "Hiányzó címke: %1"},
    {AsmError::DsFillNotByte, 202, "A DS direktíva második tagja csak byte-os lehet"},
    {AsmError::FileNotFound, 203,
     "Az 'INCLUDE' vagy 'INCBIN' direktívában megadott file nem létezik: %1"},
    {AsmError::BadBlockStart, 205, "Érvénytelen 'mblock' kezdő cím"},
    {AsmError::BadStruct, 207, "Hibás struktúra definíció, vagy hiányzó struktúra: %1"},
    {AsmError::SingleHLMember, 208,
     "Szimpla 'H' vagy 'L' megnevezésű struktúra elem nem megengedett!"},
    {AsmError::BadDefine, 300, "Hibás paraméter a #define direktívában!"},
    {AsmError::MissingEndm, 400, "Hiányzó #endm direktíva"},
    {AsmError::MacroDefinitionParen, 402, "Hiányzó zárójel a makró definíció paramétereiben!"},
    {AsmError::MacroCallParen, 402, "Hiányzó zárójel a makró hívás paramétereiben!"},
    {AsmError::MacroArgumentCount, 403,
     "A makróhívás paramétereinek száma nem egyezik meg a definícióban megadott paraméter "
     "számmal!"},
    {AsmError::NestedMacro, 404, "Makró definicíóban új makró beágyazása nem megengedett"},
    {AsmError::BadIncbinOffset, 1020, "Hibás offset érték az 'incbin' direktívában!"},
    {AsmError::DisplacementRange, 1021,
     "Az indexregiszter eltolása csak -128 és 127 közötti érték lehet!"},
    {AsmError::IncludeTooDeep, 1022,
     "Az include fájlok túl mélyen ágyazódnak egymásba (legfeljebb 32 szint)!"},
    {AsmError::TooManyLines, 1023, "A forrás túl sok sorból áll (legfeljebb 1000000 sor)!"},
    {AsmError::SourceTooBig, 1023, "A forrás túl nagy (legfeljebb %1 MB)!"},
    {AsmError::ProgramBelowOrigin, 1024,
     "A program vége a kezdőcím alá esik, a kimenet nem írható ki!"},
    {AsmError::UnopenedDirective, 1025, "Nyitó direktíva nélküli %1 direktíva!"},
    {AsmError::MacroTooDeep, 1026,
     "A makróhívások túl mélyen ágyazódnak egymásba (legfeljebb 64 szint)!"},
    {AsmError::OutputNotWritable, 1027, "A kimeneti fájl nem írható: %1 (%2)"},
    {AsmError::MacroTooBig, 1028, "A makró kifejtése túl nagy (legfeljebb %1 MB)!"},
    {AsmError::IncbinTooBig, 1029, "Az 'incbin' direktíva legfeljebb 64 KB-ot illeszthet be: %1"},
    {AsmError::FileTooBig, 1029, "A fájl túl nagy (legfeljebb %1 MB): %2"},
    {AsmError::CountOutOfRange, 1030,
     "A(z) '%1' direktíva értéke (%2) csak 0 és 65535 közötti szám lehet!"},
    {AsmError::BlockPastMemoryEnd, 1031, "A memóriablokk túlnyúlik a memória végén ($FFFF)!"},
    {AsmError::MissingEndif, 1040, "Hiányzó #endif direktíva: a feltételes blokk nincs lezárva!"},
    {AsmError::MissingConditionName, 1041, "Hiányzó név a(z) %1 direktívában!"},
    {AsmError::SecondElse, 1042,
     "Egy feltételes blokkban csak egy #else állhat (az első a(z) %1. sorban)!"},
    {AsmError::MacroExists, 405, "Ez a makró már létezik: %1"},
    {AsmError::StructExists, 209, "Ez a struktúra már létezik: %1"},
    {AsmError::EntryUndefined, 200, "Hiányzó címke a 'prgentry' direktívában: %1"},
    {AsmError::IncbinPastEnd, 1020,
     "Az 'incbin' a fájl végén túl olvasna: %1 (eltolás: %2, darabszám: %3, a fájl mérete: %4 "
     "bájt)!"},
    {AsmError::CircularDefinition, 201, "Körkörös definíció, az érték nem határozható meg: %1"},
    {AsmError::OutputIsInput, 1027, "A kimeneti fájl a fordítás bemenete, nem írható felül: %1"},
    {AsmError::OutputOfTwoOutputs, 1027,
     "A kimeneti fájlt a fordítás egy másik kimenete is írja: %1"},
    {AsmError::AddressPastMemoryEnd, 1032,
     "A(z) '%1' a memória végén ($FFFF) túli címre (%2) mutat, nem fér el a mezőben!"},
    {AsmError::UnsupportedDirective, 1033, "A(z) '%1' direktíva nem támogatott, helyette: '%2'!"},
    {AsmError::NameNotRepresentable, 1034,
     "A(z) '%1' név Windows-1250-ben nem ábrázolható karaktert tartalmaz (%2)!"},
    {AsmError::NameWithQuestionMark, 1034,
     "A(z) '%1' név nem megengedett karaktert ('?') tartalmaz!"},
    {AsmError::ExpressionOverflow, 6, "A kifejezés értéke 32 biten sem ábrázolható!"},
    {AsmError::ValueOutOfRange, 1030,
     "A(z) '%1' direktíva értéke (%2) csak -32768 és 65535 közötti szám lehet!"},
    {AsmError::MemberBeforeStart, 1030,
     "A(z) '%1' struktúraelem mérete (%2) a struktúra eleje elé lépne vissza!"},
    {AsmError::FileNotReadable, 203,
     "Az 'INCLUDE' vagy 'INCBIN' direktívában megadott file nem olvasható: %1"},
};

// In the order of AsmWarning.
constexpr std::string_view kWarnings[] = {
    "A(z) '%1' értéke (%2) nem fér el a(z) %3 bites mezőben, csak az alsó %3 bitje (%4) kerül be",
    "A sor felülírja a(z) %1 címen a(z) %2 %3. sora által már megírt bájtokat",
    "A sor bájtja a(z) %1 címen a program tartományán kívül esik (%2), a kimenetbe nem kerül bele",
    "Windows-1250-ben nem ábrázolható karakter a szövegben (%1), a helyére '?' kerül",
    "A(z) '%1' név hexadecimális számként olvasható: minden hivatkozás a %2 számot kapja",
    "Egyedül álló szó behúzott sorban, címkeként értelmezve: '%1'",
};
// Six texts mean that IndentedLoneWord must have the value 5 and be the last warning. A new
// warning needs its text at the same position here, and this line must then name the new last
// enumerator. Only the count is checked: two texts in swapped places would still compile, so their
// order has to be kept by hand.
static_assert(std::size(kWarnings) == static_cast<size_t>(AsmWarning::IndentedLoneWord) + 1);

// A text of the catalogues (UTF-8) as CP1250, with the words in the places
// "%1".."%9" name; a word the caller did not give leaves its place empty.
std::string filledIn(std::string_view utf8Text, const std::string_view* words, size_t count) {
  // The template is converted before any word goes in, so the words are not converted with it:
  // they are appended byte for byte and have to be CP1250 already.
  const std::string text = base::text::msg(utf8Text);
  std::string out;
  // The 16 extra bytes are only headroom for the words; longer ones simply make the string grow.
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // A place is '%' and exactly one digit from 1 to 9. "%10" would therefore be place 1 followed
    // by a plain '0', while "%0" or a '%' at the very end is copied as ordinary text. The length
    // test comes first so that the look ahead stays inside the text.
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      // The increment steps onto the digit, so the loop goes on behind it and the digit is not
      // copied. '1' becomes index 0: "%2" reads words[1].
      const size_t n = static_cast<size_t>(text[++i] - '1');
      // With one word "a.prg", the ending "%1 (%2)" comes out as "a.prg ()". A word is not scanned
      // again, so a "%1" inside a file name stays as it is, and a place may occur twice, as "%3"
      // does in the first warning.
      if (n < count) out += words[n];
    } else {
      out += text[i];
    }
  }
  return out;
}

// Entry i must carry the error whose value is i, which rules out gaps, duplicates and swaps among
// the listed entries. If the first two rows changed places, row 0 would hold BadNumber, whose
// value is 1, and the result would be false. Entries missing at the end go unnoticed here, since
// the loop runs only over what is listed.
constexpr bool inOrder() {
  for (size_t i = 0; i < std::size(kCatalogue); ++i)
    if (static_cast<size_t>(kCatalogue[i].Id) != i) return false;
  return true;
}
static_assert(inOrder(), "the catalogue lists every error once, in the order of AsmError");
// Covers the end of the table, which the order check cannot see. FileNotReadable has to be the
// last error; one added after it needs a row at the end of the catalogue and its name in this
// line. The number in a row plays no part in the order and may repeat, as 1030 does.
static_assert(std::size(kCatalogue) == static_cast<size_t>(AsmError::FileNotReadable) + 1);
}  // namespace

// The cast value is used as the index without a test, so the argument has to be a real enumerator;
// a number cast from elsewhere could read past the table. The reference points into the constant
// table and stays valid for the whole run.
const AsmErrorEntry& AsmErrorInfo(AsmError error) { return kCatalogue[static_cast<size_t>(error)]; }

// The words fill the places by position, so their order follows the template: FileTooBig takes the
// limit first and the file second, and {"16", "a.inc"} ends in "16 MB): a.inc". The views need to
// live only during the call, because the result is a string of its own.
std::string AsmErrorMessage(AsmError error, std::initializer_list<std::string_view> words) {
  return filledIn(AsmErrorInfo(error).Text, words.begin(), words.size());
}

// Takes a pointer and a count, which suits a list whose length is known only at run time. The
// pointer is read only for places below count, so with a count of 0 it is not touched and the
// places stay empty.
std::string AsmWarningMessage(AsmWarning warning, const std::string_view* words, size_t count) {
  return filledIn(kWarnings[static_cast<size_t>(warning)], words, count);
}
