#pragma once
// The millisecond tick counter and sleeping, injectable so that tests run
// on a virtual clock.

#include <cstdint>

namespace plat::sys {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps at 2^32.
    virtual uint32_t TickCount() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

// The steady clock of the machine.
Clock& SystemClock();
// The clock in use: the system clock unless a test installed another.
Clock& CurrentClock();
// nullptr puts the system clock back.
void InstallClock(Clock* clock);

inline uint32_t GetTickCount() { return CurrentClock().TickCount(); }
inline void Sleep(uint32_t ms) { CurrentClock().SleepMs(ms); }

} // namespace plat::sys
