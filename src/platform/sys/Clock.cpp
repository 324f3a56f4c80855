/*
 * Backs the injectable clock with the machine's steady clock, kept in an Installable so that
 * CurrentClock gives a test's clock while one is installed.
 */
#include "platform/sys/Clock.h"

#include <chrono>
#include <thread>

#include "platform/sys/Installable.h"

namespace plat::sys {
namespace {

class SteadyClock final : public Clock {
public:
    uint32_t TickCount() override
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        // Only the low 32 bits of the millisecond count are kept, so the value wraps after 2^32
        // ms, about 49.7 days.
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
    void SleepMs(uint32_t ms) override
    {
        if (ms == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

Installable<Clock, SteadyClock> g_clock;

} // namespace

Clock& SystemClock() { return g_clock.System(); }

Clock& CurrentClock() { return g_clock.Current(); }

void InstallClock(Clock* clock) { g_clock.Install(clock); }

} // namespace plat::sys
