#include "asm/CalcExpr.h"

#include <cmath>
#include <iterator>
#include <vector>

#include "asm/AsmErrors.h"
#include "asm/AsmUtil.h"
#include "asm/Z80Vocabulary.h"
#include "base/TargetCharset.h"
#include "base/Text.h"

namespace asmtext {

bool isDecimalDigits(std::string_view t) {
  if (t.empty()) return false;
  for (const char c : t)
    if (!isDigit(c)) return false;
  return true;
}

bool parseLiteral(std::string_view t, int64_t& value) {
  if (t.empty()) return false;
  // Character constants: 'x' and 'xy' between matching quotes.
  if ((t.size() == 3 || t.size() == 4) && isQuote(t[0]) && t.back() == t[0]) {
    const auto code = [](char c) { return base::text::cp1250ToTarget(static_cast<uint8_t>(c)); };
    value = t.size() == 3 ? code(t[1]) : code(t[1]) * 256 + code(t[2]);
    return true;
  }
  // Hexadecimal digits, leading zeros allowed; a value beyond 32 bits is
  // no number (the word stays a name).
  const auto hex = [&](std::string_view digits) {
    uint64_t v = 0;
    if (digits.empty()) return false;
    for (const char c : digits) {
      if (!isHexDigit(c)) return false;
      v = v * 16 + static_cast<uint64_t>(hexValue(c));
      if (v > UINT32_MAX) return false;
    }
    value = static_cast<int64_t>(v);
    return true;
  };
  if (t[0] == '$') return hex(t.substr(1));
  if (isDigit(t[0])) {
    uint64_t d = 0;
    size_t i = 0;
    for (; i < t.size() && isDigit(t[i]) && d <= UINT32_MAX; ++i)
      d = d * 10 + static_cast<uint64_t>(t[i] - '0');
    if (i == t.size() && d <= UINT32_MAX) {
      value = static_cast<int64_t>(d);
      return true;
    }
  }
  // Hexadecimal with a trailing h; the first character may be a letter.
  if (t.size() >= 2 && (t.back() == 'h' || t.back() == 'H')) return hex(t.substr(0, t.size() - 1));
  return false;
}

}  // namespace asmtext

namespace {
constexpr char kSizeofId = 4;

bool isOperatorChar(char c) {
  switch (c) {
    case '*':
    case '/':
    case '+':
    case '-':
    case '&':
    case '|':
    case '^':
    case '<':
    case '>':
      return true;
    default:
      return false;
  }
}

int functionId(std::string_view lowerWord) {
  for (int i = 0; i < static_cast<int>(std::size(z80vocab::kExprFunctions)); ++i)
    if (lowerWord == z80vocab::kExprFunctions[i]) return i;
  return -1;
}

int operatorClass(char op) {
  switch (op) {
    case '*':
    case '/':
      return 1;
    case '+':
    case '-':
      return 2;
    case '&':
      return 3;
    case '|':
      return 4;
    case '^':
      return 5;
    case '<':
    case '>':
      return 6;
    default:
      return 0;
  }
}
}  // namespace

CalcExpr::CalcExpr() {
  for (std::string_view f : z80vocab::kExprFunctions) Functions.emplace_back(f);
}

std::string CalcExpr::SplitByteSuffix(std::string_view name, int& high) {
  high = 0;
  const size_t n = name.size();
  if (n >= 2 && name[n - 2] == '.') {
    const char c = name[n - 1];
    if (c == 'H' || c == 'h' || c == 'L' || c == 'l') {
      high = (c == 'H' || c == 'h') ? 1 : 0;
      return std::string(name.substr(0, n - 2));
    }
  }
  return std::string(name);
}

std::string CalcExpr::StripByteSuffix(std::string_view name) {
  int high;
  return SplitByteSuffix(name, high);
}

int CalcExpr::FirstOperatorPos(std::string_view text) {
  const auto pos = [&](char c) {
    const size_t p = text.find(c);
    return p == std::string_view::npos ? -1 : static_cast<int>(p) + 1;
  };
  const auto smaller = [](int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
  };
  int p = pos('[');
  if (p > 0) return p;
  if ((p = smaller(pos('*'), pos('/'))) > 0) return p;
  if ((p = smaller(pos('-'), pos('+'))) > 0) return p;
  if ((p = pos('&')) > 0) return p;
  if ((p = pos('|')) > 0) return p;
  if ((p = pos('^')) > 0) return p;
  if ((p = smaller(pos('>'), pos('<'))) > 0) return p;
  return -1;
}

std::string CalcExpr::ErrorText(int& code) const {
  switch (Error) {
    case kParentheses:
      code = AsmErrorCode(AsmError::MissingParen);
      return AsmErrorMessage(AsmError::MissingParen);
    case kDivByZero:
      code = AsmErrorCode(AsmError::DivisionByZero);
      return AsmErrorMessage(AsmError::DivisionByZero);
    case kMalformed:
      code = AsmErrorCode(AsmError::BadExpression);
      return AsmErrorMessage(AsmError::BadExpression);
    case kOverflow:
      code = AsmErrorCode(AsmError::ExpressionOverflow);
      return AsmErrorMessage(AsmError::ExpressionOverflow);
    default:
      code = 0;
      return "";
  }
}

void CalcExpr::Tokenize(std::string_view s) {
  Tokens.clear();
  std::string buffer;
  const auto flush = [&] {
    // Control characters around a word are dropped.
    size_t a = 0, b = buffer.size();
    while (a < b && static_cast<unsigned char>(buffer[a]) < 32) ++a;
    while (b > a && static_cast<unsigned char>(buffer[b - 1]) < 32) --b;
    if (a < b) {
      Token t{Kind::Word, 0, 0, {}};
      t.text = buffer.substr(a, b - a);
      Tokens.push_back(std::move(t));
    }
    buffer.clear();
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // A blank ends a word: "1 2" is two values side by side, no number 12.
    if (c == ' ' || c == '\t') {
      flush();
      continue;
    }
    if (c == '\'' || c == '"') {
      size_t len = 0;
      if (i + 2 < s.size() && s[i + 2] == c)
        len = 3;
      else if (i + 3 < s.size() && s[i + 3] == c)
        len = 4;
      if (len) {
        buffer.append(s.substr(i, len));
        i += len - 1;
        continue;
      }
      buffer += c;
      continue;
    }
    if (isOperatorChar(c) || c == '(' || c == ')') {
      flush();
      Token t{c == '(' ? Kind::Open : c == ')' ? Kind::Close : Kind::Operator, c, 0, {}};
      Tokens.push_back(t);
      if ((c == '<' || c == '>') && i + 1 < s.size() && s[i + 1] == c) ++i;
      continue;
    }
    buffer += c;
  }
  flush();

  // Words become functions and numbers where they read as such.
  for (auto& t : Tokens) {
    if (t.kind != Kind::Word) continue;
    const std::string lower = base::text::lower(t.text);
    const int id = functionId(lower);
    if (id >= 0) {
      t.kind = Kind::Function;
      t.op = static_cast<char>(id);
      t.text = lower;
      continue;
    }
    int64_t v;
    if (asmtext::parseLiteral(t.text, v)) {
      t.kind = Kind::Number;
      t.value = v;
    }
  }

  // A sign in front of a number joins it where it cannot be a binary operator.
  // Joining from the right, a run of signs folds into its number in one pass
  // (what stands left of a sign decides, and joining never changes that).
  std::vector<Token> kept;  // from the right: back() is the token after i
  kept.reserve(Tokens.size());
  for (size_t i = Tokens.size(); i-- > 0;) {
    Token& t = Tokens[i];
    const bool signPlace =
        i == 0 || Tokens[i - 1].kind == Kind::Operator || Tokens[i - 1].kind == Kind::Open;
    // A negated number below -80000000h is no 32-bit value: its sign stays
    // apart and leaves the expression malformed.
    if (t.kind == Kind::Operator && (t.op == '-' || t.op == '+') && !kept.empty() &&
        kept.back().kind == Kind::Number && signPlace &&
        (t.op == '+' || asmtext::isValue32(-kept.back().value))) {
      if (t.op == '-') kept.back().value = -kept.back().value;
      continue;
    }
    kept.push_back(std::move(t));
  }
  Tokens.assign(std::make_move_iterator(kept.rbegin()), std::make_move_iterator(kept.rend()));
}

uint16_t CalcExpr::Evaluate(std::string_view expression) {
  Value = EvaluateFull(expression);
  return static_cast<uint16_t>(Value);
}

int64_t CalcExpr::EvaluateFull(std::string_view expression) {
  Error = kOk;
  IsDecimalLiteral = false;
  // Most operands are one number or one name: they skip the token machinery.
  if (int64_t fast; EvaluateSimple(expression, fast)) return fast;
  Tokenize(expression);
  int open = 0, close = 0;
  for (const auto& t : Tokens) {
    if (t.kind == Kind::Open) ++open;
    if (t.kind == Kind::Close) ++close;
  }
  if (open != close) {
    Error = kParentheses;
    return 0;
  }
  IsDecimalLiteral = Tokens.size() == 1 && Tokens[0].kind == Kind::Number;
  if (IsDecimalLiteral) return Tokens[0].value;

  ReduceSizeof();
  if (Error != kOk) return 0;  // a size its owner does not know yet
  if (!ResolveOperands()) return 0;

  int64_t value = 0;
  return ReduceAll(value) ? value : 0;
}

bool CalcExpr::EvaluateSimple(std::string_view e, int64_t& value) {
  value = 0;
  if (e.empty()) return false;
  for (char c : e)
    if (static_cast<unsigned char>(c) <= ' ' || isOperatorChar(c) || c == '(' || c == ')' ||
        c == '\'' || c == '"')
      return false;
  if (asmtext::parseLiteral(e, value)) {
    IsDecimalLiteral = true;
    return true;
  }
  if (asmtext::isDecimalDigits(e)) {  // a number beyond 32 bits
    Error = kMalformed;
    return true;
  }
  if (e == "$") {
    value = OnLocation ? OnLocation() : 0;
    return true;
  }
  if (e.size() <= 6) {
    char lower[8];
    for (size_t i = 0; i < e.size(); ++i) lower[i] = static_cast<char>(base::text::toLower(e[i]));
    if (functionId(std::string_view(lower, e.size())) >= 0) return false;
  }
  int64_t symbol = 0;
  if (!OnSymbol || !OnSymbol(std::string(e), symbol)) {
    Error = kUndefined;
    return true;
  }
  value = symbol;
  return true;
}

void CalcExpr::ReduceSizeof() {
  if (Tokens.size() < 4) return;
  for (size_t i = Tokens.size() - 4 + 1; i-- > 0;) {
    if (i + 3 >= Tokens.size()) continue;
    if (Tokens[i].kind == Kind::Function && Tokens[i].op == kSizeofId &&
        Tokens[i + 1].kind == Kind::Open && Tokens[i + 3].kind == Kind::Close &&
        (Tokens[i + 2].kind == Kind::Word || Tokens[i + 2].kind == Kind::Number)) {
      const std::string name =
          Tokens[i + 2].text.empty() ? std::to_string(Tokens[i + 2].value) : Tokens[i + 2].text;
      Token t{Kind::Number, 0, 0, {}};
      t.value = OnSizeof ? OnSizeof(name) : 0;
      Tokens.erase(Tokens.begin() + static_cast<long>(i) + 1,
                   Tokens.begin() + static_cast<long>(i) + 4);
      Tokens[i] = t;
    }
  }
}

bool CalcExpr::ResolveOperands() {
  for (size_t i = Tokens.size(); i-- > 0;) {
    Token& t = Tokens[i];
    if (t.kind != Kind::Word) continue;
    if (t.text == "$") {
      t.kind = Kind::Number;
      t.value = OnLocation ? OnLocation() : 0;
      continue;
    }
    if (asmtext::isDecimalDigits(t.text)) {  // a number beyond 32 bits is no symbol
      Error = kMalformed;
      return false;
    }
    int64_t value = 0;
    if (!OnSymbol || !OnSymbol(t.text, value)) {
      Error = kUndefined;
      return false;
    }
    t.kind = Kind::Number;
    t.value = value;
  }
  return true;
}

namespace {
// The 32 bits of a result that wraps, read signed when its top bit is set
// and the full value was below 0, unsigned otherwise: -1 & 0FFFFh stays
// FFFFh, not(0) is -1, 0FFFFFFFFh << 4 is FFFFFFF0h.
int64_t wrap32(int64_t v) {
  if (asmtext::isValue32(v)) return v;
  const uint32_t bits = static_cast<uint32_t>(v);
  return v < 0 ? static_cast<int64_t>(static_cast<int32_t>(bits)) : static_cast<int64_t>(bits);
}
}  // namespace

bool CalcExpr::ApplyFunction(char id, int64_t v, int64_t& r) {
  switch (id) {
    case 0:
      r = (v >> 8) & 0xFF;
      return true;
    case 1:
      r = v & 0xFF;
      return true;
    case 2:
      if (v < 0) return false;
      r = std::llround(std::sqrt(static_cast<double>(v)));
      return true;
    case 3:
      r = v < 0 ? -v : v;
      return asmtext::isValue32(r);
    case 5:
      r = wrap32(~v);
      return true;
    default:
      return false;
  }
}

int CalcExpr::ApplyOperator(char op, int64_t a, int64_t b, int64_t& result) {
  // A sum, difference, product or quotient beyond 32 bits is no value:
  // wrapped, it would pass for a small one (10000h*10000h for 0). One that
  // fits 32 bits read signed or unsigned is exact, as fixed-point scaling
  // needs (40000*60000/65536).
  int64_t r = 0;
  switch (op) {
    case '*':
      r = a * b;  // both within 33 bits: no 64-bit overflow
      break;
    case '/':
      if (b == 0) return kDivByZero;
      r = a / b;
      break;
    case '+':
      r = a + b;
      break;
    case '-':
      r = a - b;
      break;
    case '&':
      r = wrap32(a & b);
      break;
    case '|':
      r = wrap32(a | b);
      break;
    case '^':
      r = wrap32(a ^ b);
      break;
    case '<':
      r = wrap32(static_cast<int64_t>(static_cast<uint64_t>(a) << (b & 31)));
      break;
    case '>':
      r = a >> (b & 31);
      break;
  }
  if (!asmtext::isValue32(r)) return kOverflow;
  result = r;
  return kOk;
}

bool CalcExpr::ReduceAll(int64_t& result) {
  // One pass over the tokens with a stack of values and one of pending
  // operators and open parentheses: an operator first applies those before
  // it that bind at least as tightly (the classes, tightest first: * /, + -,
  // &, |, ^, << >>; equal ones from the left), a ")" applies those back to
  // its "(", and a function takes the value of the parentheses that follow
  // it. Each token is pushed and taken once, so a long expression costs in
  // proportion to its length. Anything out of place (an operator without
  // its operands, two values in a row, a function without its parentheses
  // or outside its domain) is a malformed expression.
  struct Pending {
    char op;       // operator character, or '(' for a parenthesis
    int function;  // for '(': the function before it, -1 for none
  };
  std::vector<int64_t> values;
  std::vector<Pending> pending;
  const auto malformed = [this] {
    Error = kMalformed;
    return false;
  };
  const auto applyTop = [&] {
    const char op = pending.back().op;
    pending.pop_back();
    if (values.size() < 2) return malformed();
    const int64_t b = values.back();
    values.pop_back();
    if (const int error = ApplyOperator(op, values.back(), b, values.back()); error != kOk) {
      Error = error;
      return false;
    }
    return true;
  };
  bool operand = true;  // a value is expected next
  for (size_t i = 0; i < Tokens.size(); ++i) {
    const Token& t = Tokens[i];
    switch (t.kind) {
      case Kind::Number:
        if (!operand) return malformed();
        values.push_back(t.value);
        operand = false;
        break;
      case Kind::Function:
        if (!operand || i + 1 >= Tokens.size() || Tokens[i + 1].kind != Kind::Open)
          return malformed();
        pending.push_back({'(', t.op});
        ++i;
        break;
      case Kind::Open:
        if (!operand) return malformed();
        pending.push_back({'(', -1});
        break;
      case Kind::Operator:
        if (operand) return malformed();
        while (!pending.empty() && pending.back().op != '(' &&
               operatorClass(pending.back().op) <= operatorClass(t.op))
          if (!applyTop()) return false;
        pending.push_back({t.op, -1});
        operand = true;
        break;
      case Kind::Close: {
        if (operand) return malformed();
        while (!pending.empty() && pending.back().op != '(')
          if (!applyTop()) return false;
        if (pending.empty()) return malformed();
        const int function = pending.back().function;
        pending.pop_back();
        if (function >= 0 &&
            !ApplyFunction(static_cast<char>(function), values.back(), values.back()))
          return malformed();
        break;
      }
      case Kind::Word:
        return malformed();
    }
  }
  if (operand) return malformed();
  while (!pending.empty()) {
    if (pending.back().op == '(') return malformed();
    if (!applyTop()) return false;
  }
  if (values.size() != 1) return malformed();
  result = values.back();
  return true;
}
