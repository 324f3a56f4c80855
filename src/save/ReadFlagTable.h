#pragma once
// The read flags of the lines of one script file: which lines the player
// has seen, kept from run to run in the global save. Lines count from 1.
// A line that was never activated has no entry; looking a line up through
// the index operator enters it as unread, as the table has always done.

#include <cstdint>
#include <map>

class ReadFlagTable {
public:
    // The flag of the line (1 read, 0 unread), entered as 0 when missing.
    uint8_t& operator[](int32_t line) { return flags_[line]; }
    // The flag without entering the line.
    uint8_t Flag(int32_t line) const
    {
        const auto it = flags_.find(line);
        return it == flags_.end() ? 0 : it->second;
    }
    // The largest line with an entry, 0 for an empty table.
    int32_t LargestLine() const { return flags_.empty() ? 0 : flags_.rbegin()->first; }
    // The largest line that was read, 0 when none was.
    int32_t LargestReadLine() const
    {
        for (auto it = flags_.rbegin(); it != flags_.rend(); ++it)
            if (it->second != 0) return it->first;
        return 0;
    }
    bool Empty() const { return flags_.empty(); }
    // f(line, flag) for every entered line, in ascending order.
    template <typename F> void ForEachLine(F&& f) const
    {
        for (const auto& [line, flag] : flags_) f(line, flag);
    }
    size_t Size() const { return flags_.size(); }

private:
    std::map<int32_t, uint8_t> flags_;
};
