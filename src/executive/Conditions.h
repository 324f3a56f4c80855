#pragma once
// The condition language of the if command: a text cut into pieces by an
// operator table, pieces classified into tokens by a keyword table, and a
// parser that computes the condition's value.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Token codes the grammar uses.
enum ConditionCode : int32_t {
    kCondEnd = 0,
    kCondWord = -1,
    kCondEq = 259,
    kCondLe = 260,
    kCondGe = 261,
    kCondNe = 262,
    kCondAnd = 263,
    kCondOr = 264,
    kCondMod = 276,
    kCondGt = 277,
    kCondLt = 278,
    kCondNot = 279,
    kCondXor = 280,
    kCondOpen = 283,
    kCondClose = 284,
    kCondPlus = 292,
    kCondMinus = 293,
    kCondTimes = 294,
    kCondDivide = 295,
    kCondIf = 298,
    kCondExit = 321,
    kCondNumber = 327,
    kCondVariable = 9999,
};

struct ConditionToken {
    std::string text;
    int32_t code = kCondWord;
    double value = 0.0;
};

struct ConditionTokens {
    std::vector<ConditionToken> tokens;
    // Read position of NextToken.
    size_t readIndex = 0;
    // The value of the token NextToken returned last.
    double lastValue = 0.0;
};

// Results of EvaluateCondition besides a condition's own value.
inline constexpr int32_t kConditionParseError = 1;
inline constexpr int32_t kConditionStackOverflow = 2;
// The stacks never grow beyond this many entries.
inline constexpr int32_t kConditionStackLimit = 10000;

// Cuts a condition text into pieces and classifies them.
void TokenizeLine(std::string_view text, ConditionTokens& out);
// The next token whose code is not -1 (blanks and unknown words are
// skipped); 0 at the end of the list.
int32_t NextToken(ConditionTokens& list);
// The last token's value, truncated toward zero and saturated to 32 bits.
int32_t CurrentTokenValue(const ConditionTokens& list);
// The value of the condition: 0 for "exit", 1 when the tokens do not form a
// condition, 2 when the parser's stacks would reach 10000 entries.
int32_t EvaluateCondition(ConditionTokens& list);
// Reads a variable reference's id: the text behind 'V' in base 8, up to the
// first character that is not an octal digit.
int32_t ParseVariableReference(std::string_view text);

// The value of a condition operand's text: the text closed with "{" (so that
// its last word is cut off; an empty text stays empty), cut into tokens,
// each variable reference replaced by the variable's value, then evaluated.
int32_t EvaluateConditionText(std::string_view text, const std::function<int32_t(int32_t)>& variable);
