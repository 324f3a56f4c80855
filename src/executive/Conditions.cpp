#include "executive/Conditions.h"

#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

// Cutting table: a later entry wins over an earlier one found at the same
// place, so "==" is cut whole where "=" also matches.
constexpr std::array<std::string_view, 27> kOperatorTable = {
    " ", "=", "==", "!", "!=", "-", "--", "&", "&&", "|", "||", "+", "++", "*",
    "/", ">", ">=", "<", "<=", "%", "~", "?", "(", ")", "{", "}", "^"};

struct Keyword {
    std::string_view text;
    int32_t code;
};

// The first entry whose text equals a piece gives its code; the second "^"
// is never reached.
constexpr std::array<Keyword, 33> kKeywordTable = {{
    {"==", 259}, {"<=", 260}, {">=", 261}, {"!=", 262}, {"->", 326}, {"&&", 263}, {"||", 264},
    {"++", 265}, {"--", 266}, {"&", 273}, {"|", 274}, {"^", 275}, {"%", 276}, {">", 277},
    {"<", 278}, {"!", 279}, {"~", 280}, {"?", 281}, {"(", 283}, {")", 284}, {"{", 285},
    {"}", 286}, {"[", 289}, {"]", 290}, {"+", 292}, {"-", 293}, {"*", 294}, {"/", 295},
    {"^", 323}, {"if", 298}, {"elseif", 331}, {"else", 299}, {"exit", 321},
}};

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "0x" and hex digits as an unsigned 32-bit number, saturating.
double ReadHex(std::string_view piece)
{
    uint64_t v = 0;
    for (size_t i = 2; i < piece.size(); ++i) {
        const int d = HexDigit(piece[i]);
        if (d < 0) break;
        v = v * 16 + static_cast<uint64_t>(d);
        if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
    }
    return static_cast<double>(v);
}

// The decimal number at the start of the piece, read in the C locale:
// blanks, a sign, digits with an optional fraction and exponent. Words such
// as "inf" and "nan" are no numbers. 0 when nothing is read.
double ReadDecimal(std::string_view piece)
{
    size_t i = 0;
    while (i < piece.size() && IsSpace(piece[i])) ++i;
    const size_t start = i;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) ++i;
    size_t digits = 0;
    while (i < piece.size() && IsDigit(piece[i])) ++i, ++digits;
    if (i < piece.size() && piece[i] == '.') {
        ++i;
        while (i < piece.size() && IsDigit(piece[i])) ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    if (i < piece.size() && (piece[i] == 'e' || piece[i] == 'E')) {
        size_t j = i + 1;
        if (j < piece.size() && (piece[j] == '+' || piece[j] == '-')) ++j;
        if (j < piece.size() && IsDigit(piece[j])) {
            while (j < piece.size() && IsDigit(piece[j])) ++j;
            i = j;
        }
    }
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string number(piece.substr(start, i - start));
    return strtod_l(number.c_str(), nullptr, cLocale);
}

void ClassifyPiece(ConditionToken& token)
{
    const std::string_view piece = token.text;
    for (const Keyword& k : kKeywordTable) {
        if (piece == k.text) {
            token.code = k.code;
            return;
        }
    }
    if (piece.size() >= 2 && piece[0] == '0' && (piece[1] == 'x' || piece[1] == 'X')) {
        token.code = kCondNumber;
        token.value = ReadHex(piece);
        return;
    }
    const double v = ReadDecimal(piece);
    if (v != 0.0 || piece[0] == '0') {
        token.code = kCondNumber;
        token.value = v;
        return;
    }
    if (piece[0] == 'V') token.code = kCondVariable;
}

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

int32_t Divide(int32_t a, int32_t b)
{
    if (b == 0) return 0;
    if (a == INT32_MIN && b == -1) return INT32_MIN;
    return a / b;
}

int32_t Remainder(int32_t a, int32_t b)
{
    if (b == 0 || b == -1) return 0;
    return a % b;
}

// Binding of the two-operand operators: sums loosest, comparisons tightest;
// 0 for a token that is no such operator.
int Precedence(int32_t code)
{
    switch (code) {
    case kCondPlus:
    case kCondMinus: return 1;
    case kCondTimes:
    case kCondDivide:
    case kCondMod:
    case kCondXor: return 2;
    case kCondAnd:
    case kCondOr: return 3;
    case kCondEq:
    case kCondLe:
    case kCondGe:
    case kCondNe:
    case kCondGt:
    case kCondLt: return 4;
    default: return 0;
    }
}

int32_t Apply(int32_t code, int32_t a, int32_t b)
{
    switch (code) {
    case kCondPlus: return Wrap(int64_t{a} + b);
    case kCondMinus: return Wrap(int64_t{a} - b);
    case kCondTimes: return Wrap(int64_t{a} * b);
    case kCondDivide: return Divide(a, b);
    case kCondMod: return Remainder(a, b);
    case kCondXor: return a ^ b;
    case kCondAnd: return (a != 0 && b != 0) ? 1 : 0;
    case kCondOr: return (a != 0 || b != 0) ? 1 : 0;
    case kCondEq: return a == b;
    case kCondLe: return a <= b;
    case kCondGe: return a >= b;
    case kCondNe: return a != b;
    case kCondGt: return a > b;
    case kCondLt: return a < b;
    default: return 0;
    }
}

} // namespace

void TokenizeLine(std::string_view text, ConditionTokens& out)
{
    out.tokens.clear();
    out.readIndex = 0;
    out.lastValue = 0.0;

    std::vector<std::string_view> pieces;
    size_t p = 0;
    while (p < text.size()) {
        size_t at = p;
        int found = -1;
        for (; at < text.size() && found < 0; ++at) {
            const std::string_view rest = text.substr(at);
            for (size_t i = 0; i < kOperatorTable.size(); ++i)
                if (rest.starts_with(kOperatorTable[i])) found = static_cast<int>(i);
        }
        // Text behind the last operator is not taken.
        if (found < 0) break;
        --at;
        pieces.push_back(text.substr(p, at - p));
        pieces.push_back(kOperatorTable[static_cast<size_t>(found)]);
        p = at + kOperatorTable[static_cast<size_t>(found)].size();
    }

    for (std::string_view piece : pieces) {
        if (piece.empty()) continue;
        ConditionToken token;
        token.text.assign(piece);
        ClassifyPiece(token);
        out.tokens.push_back(std::move(token));
    }
}

int32_t NextToken(ConditionTokens& list)
{
    while (list.readIndex < list.tokens.size()) {
        const ConditionToken& t = list.tokens[list.readIndex++];
        if (t.code >= 0) {
            list.lastValue = t.value;
            return t.code;
        }
    }
    return kCondEnd;
}

int32_t CurrentTokenValue(const ConditionTokens& list)
{
    // A number that does not fit 32 bits reads as the smallest one, as the
    // integer conversion of the compiled scripts' machine gives it: scripts
    // rely on 0xFFFFFFFF comparing equal to -2147483648.
    const double v = std::trunc(list.lastValue);
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t ParseVariableReference(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '7'; ++i) {
        v = v * 8 + (text[i] - '0');
        if (v > int64_t{INT32_MAX} + 1) v = int64_t{INT32_MAX} + 1;
    }
    if (negative) return v > INT32_MAX ? INT32_MIN : static_cast<int32_t>(-v);
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// The grammar, loosest binding first:
//   condition := "if" "(" sum ")" | "exit"
//   sum  := sum (+ -) term | term
//   term := term (* / % ~) logic | logic
//   logic := logic (&& ||) comparison | comparison
//   comparison := comparison (== <= >= != > <) unary | unary
//   unary := - unary | ! unary | primary
//   primary := number | "(" sum ")"
// evaluated by a shift-reduce loop whose stack holds exactly what a table
// parser's stack would hold at each step, so that the depth limit of 10000
// entries (counting the start state) falls on the same conditions.
int32_t EvaluateCondition(ConditionTokens& list)
{
    enum Kind : uint8_t { Value, Binary, Unary, Open };
    struct Item {
        Kind kind;
        int32_t value;
    };
    std::vector<Item> stack;

    int32_t token = NextToken(list);
    if (token == kCondExit) return 0;
    if (token != kCondIf) return kConditionParseError;
    if (NextToken(list) != kCondOpen) return kConditionParseError;
    stack.push_back({Open, 0});
    // Entries of the table parser: the start state, "if", then the stack.
    auto fits = [&](size_t extra) { return 2 + stack.size() + extra < kConditionStackLimit; };

    // A finished operand takes the prefix operators in front of it.
    auto finishOperand = [&] {
        while (stack.size() >= 2 && stack[stack.size() - 2].kind == Unary) {
            const int32_t v = stack.back().value;
            const int32_t op = stack[stack.size() - 2].value;
            stack.pop_back();
            stack.back() = {Value, op == kCondMinus ? Wrap(-int64_t{v}) : (v == 0 ? 1 : 0)};
        }
    };
    auto reduceWhile = [&](int minPrecedence) {
        while (stack.size() >= 3 && stack[stack.size() - 2].kind == Binary &&
               Precedence(stack[stack.size() - 2].value) >= minPrecedence) {
            const int32_t b = stack.back().value;
            const int32_t op = stack[stack.size() - 2].value;
            stack.pop_back();
            stack.pop_back();
            stack.back().value = Apply(op, stack.back().value, b);
        }
    };

    bool wantOperand = true;
    for (;;) {
        token = NextToken(list);
        if (wantOperand) {
            if (!fits(1)) {
                if (token == kCondNumber || token == kCondMinus || token == kCondNot || token == kCondOpen)
                    return kConditionStackOverflow;
                return kConditionParseError;
            }
            if (token == kCondNumber) {
                stack.push_back({Value, CurrentTokenValue(list)});
                finishOperand();
                wantOperand = false;
            } else if (token == kCondMinus || token == kCondNot) {
                stack.push_back({Unary, token});
            } else if (token == kCondOpen) {
                stack.push_back({Open, 0});
            } else {
                return kConditionParseError;
            }
            continue;
        }
        if (const int prec = Precedence(token)) {
            reduceWhile(prec);
            if (!fits(1)) return kConditionStackOverflow;
            stack.push_back({Binary, token});
            wantOperand = true;
        } else if (token == kCondClose) {
            reduceWhile(1);
            if (!fits(1)) return kConditionStackOverflow;
            const int32_t v = stack.back().value;
            stack.pop_back();
            stack.pop_back();  // the matching "("
            if (stack.empty()) return v;  // the condition's own ")": nothing more is read
            stack.push_back({Value, v});
            finishOperand();
        } else {
            return kConditionParseError;
        }
    }
}

int32_t EvaluateConditionText(std::string_view text, const std::function<int32_t(int32_t)>& variable)
{
    std::string closed(text);
    if (!closed.empty()) closed += "{";
    ConditionTokens tokens;
    TokenizeLine(closed, tokens);
    for (ConditionToken& token : tokens.tokens) {
        if (token.code != kCondVariable) continue;
        token.code = kCondNumber;
        token.value = variable(ParseVariableReference(std::string_view(token.text).substr(1)));
    }
    return EvaluateCondition(tokens);
}
