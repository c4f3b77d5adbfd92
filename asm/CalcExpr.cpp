#include "asm/CalcExpr.h"

#include <climits>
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

bool parseLiteral(std::string_view t, int32_t& value) {
  if (t.empty()) return false;
  // Character constants: 'x' and 'xy' between matching quotes.
  if ((t.size() == 3 || t.size() == 4) && isQuote(t[0]) && t.back() == t[0]) {
    const auto code = [](char c) { return base::text::cp1250ToTarget(static_cast<uint8_t>(c)); };
    value = t.size() == 3 ? code(t[1]) : code(t[1]) * 256 + code(t[2]);
    return true;
  }
  uint32_t v = 0;
  if (t[0] == '$') {
    if (t.size() < 2 || t.size() > 9) return false;
    for (size_t i = 1; i < t.size(); ++i) {
      if (!isHexDigit(t[i])) return false;
      v = v * 16 + static_cast<uint32_t>(hexValue(t[i]));
    }
    value = static_cast<int32_t>(v);
    return true;
  }
  if (isDigit(t[0])) {
    uint64_t d = 0;
    size_t i = 0;
    for (; i < t.size() && isDigit(t[i]) && d <= 0x7FFFFFFFu; ++i)
      d = d * 10 + static_cast<uint64_t>(t[i] - '0');
    if (i == t.size() && d <= 0x7FFFFFFFu) {
      value = static_cast<int32_t>(d);
      return true;
    }
  }
  // Hexadecimal with a trailing h; the first character may be a letter.
  if (t.size() >= 2 && (t.back() == 'h' || t.back() == 'H') && t.size() <= 9) {
    v = 0;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
      if (!isHexDigit(t[i])) return false;
      v = v * 16 + static_cast<uint32_t>(hexValue(t[i]));
    }
    value = static_cast<int32_t>(v);
    return true;
  }
  return false;
}

}  // namespace asmtext

namespace {
constexpr char kSizeofId = 4;

// The decimal digits of 2147483648, leading zeros allowed: the magnitude of
// the least 32-bit number.
bool isMinimumMagnitude(std::string_view text) {
  const size_t first = text.find_first_not_of('0');
  return first != std::string_view::npos && text.substr(first) == "2147483648";
}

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
    int32_t v;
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
    // 2147483648 is no 32-bit number, but with its minus sign it is the least one.
    if (t.kind == Kind::Operator && t.op == '-' && signPlace && !kept.empty() &&
        kept.back().kind == Kind::Word && isMinimumMagnitude(kept.back().text)) {
      kept.back().kind = Kind::Number;
      kept.back().value = INT32_MIN;
      continue;
    }
    if (t.kind == Kind::Operator && (t.op == '-' || t.op == '+') && !kept.empty() &&
        kept.back().kind == Kind::Number && signPlace) {
      if (t.op == '-')
        kept.back().value = static_cast<int32_t>(0u - static_cast<uint32_t>(kept.back().value));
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

int32_t CalcExpr::EvaluateFull(std::string_view expression) {
  Error = kOk;
  IsDecimalLiteral = false;
  // Most operands are one number or one name: they skip the token machinery.
  if (int32_t fast; EvaluateSimple(expression, fast)) return fast;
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

  int32_t value = 0;
  return ReduceAll(value) ? value : 0;
}

bool CalcExpr::EvaluateSimple(std::string_view e, int32_t& value) {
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
  int symbol = 0;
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
    int value = 0;
    if (!OnSymbol || !OnSymbol(t.text, value)) {
      Error = kUndefined;
      return false;
    }
    t.kind = Kind::Number;
    t.value = value;
  }
  return true;
}

bool CalcExpr::ApplyFunction(char id, int32_t v, int32_t& r) {
  const uint32_t u = static_cast<uint32_t>(v);
  switch (id) {
    case 0:
      r = static_cast<int32_t>((u >> 8) & 0xFF);
      return true;
    case 1:
      r = static_cast<int32_t>(u & 0xFF);
      return true;
    case 2:
      if (v < 0) return false;
      r = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(v))));
      return true;
    case 3:
      r = static_cast<int32_t>(v < 0 ? 0u - u : u);
      return true;
    case 5:
      r = static_cast<int32_t>(~u);
      return true;
    default:
      return false;
  }
}

int CalcExpr::ApplyOperator(char op, int32_t a, int32_t b, int32_t& result) {
  const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  uint32_t r = 0;
  // A sum, difference or product beyond 32 bits is no value: wrapped, it
  // would pass for a small one (10000h*10000h for 0).
  const auto exact = [&](int64_t wide) {
    if (wide < INT32_MIN || wide > INT32_MAX) return false;
    r = static_cast<uint32_t>(wide);
    return true;
  };
  switch (op) {
    case '*':
      if (!exact(int64_t{a} * b)) return kOverflow;
      break;
    case '/':
      if (b == 0) return kDivByZero;
      r = (a == INT32_MIN && b == -1) ? ua : static_cast<uint32_t>(a / b);
      break;
    case '+':
      if (!exact(int64_t{a} + b)) return kOverflow;
      break;
    case '-':
      if (!exact(int64_t{a} - b)) return kOverflow;
      break;
    case '&':
      r = ua & ub;
      break;
    case '|':
      r = ua | ub;
      break;
    case '^':
      r = ua ^ ub;
      break;
    case '<':
      r = ua << (ub & 31);
      break;
    case '>':
      r = static_cast<uint32_t>(a >> (ub & 31));
      break;
  }
  result = static_cast<int32_t>(r);
  return kOk;
}

bool CalcExpr::ReduceAll(int32_t& result) {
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
  std::vector<int32_t> values;
  std::vector<Pending> pending;
  const auto malformed = [this] {
    Error = kMalformed;
    return false;
  };
  const auto applyTop = [&] {
    const char op = pending.back().op;
    pending.pop_back();
    if (values.size() < 2) return malformed();
    const int32_t b = values.back();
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
