#pragma once
#include <atomic>

#include "platform/sys/Clock.h"

namespace plat::sys {

// A virtual clock: time moves only when a test advances it or something
// sleeps on it. Installs itself for its lifetime.
class FakeClock final : public Clock {
public:
    explicit FakeClock(uint32_t start = 1000) : now(start) { InstallClock(this); }
    ~FakeClock() override { InstallClock(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    uint32_t TickCount() override { return now.load(); }
    void SleepMs(uint32_t ms) override
    {
        now += ms;
        sleptMs += ms;
    }
    void Advance(uint32_t ms) { now += ms; }
    void Set(uint32_t t) { now = t; }

    std::atomic<uint32_t> now;
    std::atomic<uint64_t> sleptMs{0};
};

} // namespace plat::sys
