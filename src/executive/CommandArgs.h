#pragma once
// The decoded operands of the current command.

#include <cstdint>
#include <string>
#include <vector>

class CommandArgs {
public:
    void Clear()
    {
        numbers.clear();
        variables.clear();
        operators.clear();
        strings.clear();
    }

    std::vector<int32_t> numbers;
    std::vector<int32_t> variables;
    std::vector<int32_t> operators;
    std::vector<std::string> strings;
    // The current line is done: the next tick fetches the next one.
    int32_t lineDone = 1;
};
