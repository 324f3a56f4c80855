#include "platform/sys/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace plat::sys {
namespace {

class SteadyClock final : public Clock {
public:
    uint32_t TickCount() override
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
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

std::atomic<Clock*> g_clock{nullptr};

} // namespace

Clock& SystemClock()
{
    static SteadyClock clock;
    return clock;
}

Clock& CurrentClock()
{
    Clock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : SystemClock();
}

void InstallClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

} // namespace plat::sys
