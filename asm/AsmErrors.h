// The assembler's error catalogue: every error it reports, with its code and
// its text. Several errors share a code (2 is any syntax error); the entry
// tells them apart where the code cannot.
//
// A text may name what the error is about: "%1" (and "%2") stand where the
// caller's words go, in the order given. The texts are UTF-8 here; the
// message that AsmErrorMessage builds is CP1250, like everything the
// assembler holds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

enum class AsmError : uint8_t {
  BadEnumValue,          // 1: an enum value that does not evaluate
  BadNumber,             // 1: an incbin, ds or org number
  BadLineSyntax,         // 2
  SyntaxError,           // 2
  StructNameDot,         // 2: a structure name holding "."
  StructNameColon,       // 2: a structure name holding ":"
  BadMemoryPage,         // 2: a page name of mpage()
  BadMnemonic,           // 3: %1 the word
  BadDataItem,           // 4: a db or dw item that cannot be read
  MissingItemParen,      // 4: "word(" or "byte(" without its ")"
  BadBitNumber,          // 4
  StringNotAllowed,      // 5: a string item in dw
  BadExpression,         // 6
  DivisionByZero,        // 7
  LabelExists,           // 20: %1 the name
  BadOperandQuoted,      // 21: %1 the operand (index-register checks)
  BadOperand,            // 21: %1 the operand
  BadCopyRegister,       // 21: (hl) as the copy-back register
  BadRstOperand,         // 22: %1 the operand
  MissingParen,          // 100
  MissingSquareBracket,  // 100
  MissingParens,         // 100
  MissingCloseParen,     // 100
  MissingQuote,          // 101: %1 the quote character
  MissingStringQuotes,   // 101
  MissingIncbinQuote,    // 102: %1 the double quote
  BadIncbinParam,        // 102
  BadIncludeParam,       // 102
  ByteTooBig,            // 120
  PortTooBig,            // 121
  RegisterNotUsable,     // 122
  JumpTooFar,            // 123
  MissingReference,      // 200: %1 the expression (end of assembly, ds count)
  MissingLabel,          // 200: %1 the expression (freeing local labels)
  DsFillNotByte,         // 202
  FileNotFound,          // 203: %1 the file as the line names it
  BadBlockStart,         // 205
  BadStruct,             // 207: %1 the name
  SingleHLMember,        // 208
  BadDefine,             // 300
  MissingEndm,           // 400
  MacroDefinitionParen,  // 402
  MacroCallParen,        // 402
  MacroArgumentCount,    // 403
  NestedMacro,           // 404
  BadIncbinOffset,       // 1020
  DisplacementRange,     // 1021
  IncludeTooDeep,        // 1022
  TooManyLines,          // 1023
  SourceTooBig,          // 1023: %1 the bound in MB
  ProgramBelowOrigin,    // 1024
  UnopenedDirective,     // 1025: %1 the directive
  MacroTooDeep,          // 1026
  OutputNotWritable,     // 1027: %1 the file, %2 the reason
  MacroTooBig,           // 1028: %1 the bound in MB
  IncbinTooBig,          // 1029: %1 the file
  FileTooBig,            // 1029: %1 the bound in MB, %2 the file
  CountOutOfRange,       // 1030: %1 the directive, %2 the value
  BlockPastMemoryEnd,    // 1031
  MissingEndif,          // 1040: a conditional block never closed
  MissingConditionName,  // 1041: %1 the directive
  SecondElse,            // 1042: %1 the line of the block's first "#else"
  MacroExists,           // 405: %1 the name
  StructExists,          // 209: %1 the name
  EntryUndefined,        // 200: %1 the expression
  IncbinPastEnd,         // 1020: %1 the file, %2 the offset, %3 the count, %4 the file's size
  CircularDefinition,    // 201: %1 the names of the cycle
  OutputIsInput,         // 1027: %1 the file
  OutputOfTwoOutputs,    // 1027: %1 the file
  AddressPastMemoryEnd,  // 1032: %1 the expression, %2 its value
  UnsupportedDirective,  // 1033: %1 the directive, %2 the one to use
  NameNotRepresentable,  // 1034: %1 the word, %2 the code points CP1250 lacks
  NameWithQuestionMark,  // 1034: %1 the name
  ExpressionOverflow,    // 6: a value beyond 32 bits
  ValueOutOfRange,       // 1030: %1 the directive, %2 the value (no 16-bit value)
  MemberBeforeStart,     // 1030: %1 the member, %2 its size
  FileNotReadable,       // 203: %1 the file found
};

struct AsmErrorEntry {
  AsmError Id;
  int Code;
  std::string_view Text;  // UTF-8, with %1 and %2 where the caller's words go
};

// The warnings: lines of the pane that count no error. As an error's, a
// warning's text names the caller's words with "%1" to "%4".
enum class AsmWarning : uint8_t {
  ValueDoesNotFit,         // %1 the expression, %2 its value, %3 the field's bits, %4 those kept
  BytesWrittenOver,        // %1 the addresses, %2 the file and %3 the line that wrote them first
  ByteOutsideProgram,      // %1 the byte's address, %2 the program's range
  CharacterNotInCodePage,  // %1 the character's code point ("U+0434")
  NumberLikeName,          // %1 the name, %2 the number it reads as
  IndentedLoneWord,        // %1 the word
};

// The catalogue entry of an error.
const AsmErrorEntry& AsmErrorInfo(AsmError error);
inline int AsmErrorCode(AsmError error) { return AsmErrorInfo(error).Code; }
// The error's text (CP1250) with the words (CP1250) in their places.
std::string AsmErrorMessage(AsmError error, std::initializer_list<std::string_view> words = {});
// The warning's text (CP1250) with the words (CP1250) in their places.
std::string AsmWarningMessage(AsmWarning warning, const std::string_view* words, size_t count);
