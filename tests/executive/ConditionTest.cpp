#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ScriptHarness.h"
#include "executive/Conditions.h"
#include "support/ExecutiveAccess.h"

using executive_access::VariablesOf;

using namespace support;
using ConditionScript = ScriptHarness;

namespace {

int32_t Evaluate(const std::string& text, const std::map<int32_t, int32_t>& vars = {})
{
    return EvaluateConditionText(text, [&](int32_t id) {
        auto it = vars.find(id);
        return it == vars.end() ? 0 : it->second;
    });
}

std::string Nested(int depth, const std::string& inner)
{
    return "if(" + std::string(static_cast<size_t>(depth), '(') + inner + std::string(static_cast<size_t>(depth), ')') +
           ")";
}

} // namespace

// Each condition's value, and the branch an if command takes on it when it
// runs in a script (a condition operand holds at most 255 bytes).
TEST_F(ConditionScript, ValuesOfTheGrammar)
{
    const std::map<int32_t, int32_t> vars{{10, 3}, {0, 0}, {9, 5}, {1, 7}};
    for (const auto& [id, value] : vars) VariablesOf(ex).gameVariables[id] = value;
    struct Case {
        std::string text;
        int32_t value;
    } cases[] = {
        {"if(V12==3)", 1},          // octal 12 is variable 10
        {"if(V12==4)", 0},
        {"if(V9==0)", 1},           // 9 is no octal digit: variable 0
        {"if(V1 * 3 > 2)", 7},      // 7 * (3 > 2): comparisons bind tightest
        {"if(2+3==5)", 2},          // 2 + (3 == 5)
        {"if((2+3)==5)", 1},
        {"if(2*2>3)", 0},           // 2 * (2 > 3)
        {"if(1==1&&2==2)", 1},
        {"if(0||0)", 0},
        {"if(0 || 3)", 1},
        {"if(7~3)", 4},
        {"if(-7/2)", -3},
        {"if(-7%2)", -1},
        {"if(!0)", 1},
        {"if(!5)", 0},
        {"if(- -4)", 4},
        {"if(0x10==16)", 1},
        {"if(1.9==1)", 1},          // numbers are truncated
        {"if(10-2-3)", 5},          // left-associative
        {"exit", 0},
        {"if(a==1)", 1},            // the word is skipped, so the parse fails: true
        {"if(1^1)", 1},             // the caret belongs to no rule
        {"if(1)&&0", 1},            // nothing after the closing parenthesis is read
        {"if(1", 1},
        {"", 1},
        {"else", 1},
        {"if(5/0)", 0},             // division and remainder by 0 give 0
        {"if(5%0)", 0},
        {"if(((-2147483647-1)/-1)==(-2147483647-1))", 1},
        {"if((-2147483647-1)%-1)", 0},
        {"if((2147483647+1)==(-2147483647-1))", 1},  // 32-bit arithmetic wraps
        {"if(65536*65536)", 0},
        // A number outside 32 bits reads as -2147483648.
        {"if(99999999999==(-2147483647-1))", 1},
        {"if(0xFFFFFFFF==(-2147483647-1))", 1},
        {"if(0x80000000==(-2147483647-1))", 1},
        {"if(4294967296==(-2147483647-1))", 1},
        {"if(-3000000000==(-2147483647-1))", 1},
        {"if(2147483647==2147483647)", 1},        // the largest number stays itself
        {"if(0x7FFFFFFF==2147483647)", 1},
        {"if(inf==0)", 1},          // "inf" is a word: the parse fails
        {"if(nan)", 1},
        {"if(1e2==100)", 1},
        {Nested(300, "5"), 5},      // the stacks grow beyond 200 entries
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Evaluate(c.text, vars), c.value) << c.text.substr(0, 60);
        if (c.text.size() > 255) continue;
        VariablesOf(ex).gameVariables[50] = 0;
        Start(ScriptWriter()
                  .Command(Opcode::If, {S(c.text), N(1)})
                  .Command(Opcode::LetVariable, {A(50), N(1)})
                  .Command(Opcode::EndBlock, {N(1)})
                  .Command(Opcode::LetVariable, {A(51), N(1)}));
        Run(2);
        EXPECT_EQ(Var(50), c.value != 0 ? 1 : 0) << c.text;
    }
}

TEST(Condition, StackLimitFallsAtTenThousandEntries)
{
    // Start state, "if", "(", n parentheses, the number and the first ")":
    // n + 5 entries.
    EXPECT_EQ(Evaluate(Nested(9994, "7")), 7);
    EXPECT_EQ(Evaluate(Nested(9995, "7")), 2);
    // A chain of prefix operators stacks the same way.
    EXPECT_EQ(Evaluate("if(" + std::string(9995, '!') + "0)"), 1);
    EXPECT_EQ(Evaluate("if(" + std::string(9996, '!') + "0)"), 2);
}

TEST(Condition, TokenizerCutsByTheOperatorTableAndClassifies)
{
    ConditionTokens t;
    TokenizeLine("if(V12>=0x1f&&abc!=1.5)tail", t);
    std::vector<std::string> texts;
    std::vector<int32_t> codes;
    for (const auto& tok : t.tokens) {
        texts.push_back(tok.text);
        codes.push_back(tok.code);
    }
    // Text behind the last operator is not taken.
    EXPECT_EQ(texts, (std::vector<std::string>{"if", "(", "V12", ">=", "0x1f", "&&", "abc", "!=", "1.5", ")"}));
    EXPECT_EQ(codes, (std::vector<int32_t>{kCondIf, kCondOpen, kCondVariable, kCondGe, kCondNumber, kCondAnd,
                                           kCondWord, kCondNe, kCondNumber, kCondClose}));
    EXPECT_EQ(t.tokens[4].value, 31.0);

    EXPECT_EQ(ParseVariableReference("12"), 10);
    EXPECT_EQ(ParseVariableReference("78"), 7);
    EXPECT_EQ(ParseVariableReference(""), 0);
    EXPECT_EQ(ParseVariableReference("77777777777777"), INT32_MAX);
}
