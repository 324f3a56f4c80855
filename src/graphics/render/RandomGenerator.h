#pragma once
// The engine's pseudo-random source: a Mersenne Twister (MT19937) with its
// 1998 seeding.

#include <array>
#include <cstdint>

class RandomGenerator {
public:
    static constexpr int32_t kWords = 624;
    static constexpr int32_t kUnseeded = 625;

    // Seeded from the current time through the C library's generator.
    RandomGenerator();
    void Seed(uint32_t seed);
    // One value in 0..range: the tempered word itself when it is not above
    // the range, else its remainder by the range. A range of 0 gives 0.
    uint32_t Next(uint32_t range);

    std::array<uint32_t, kWords> state{};
    int32_t index = kUnseeded;

private:
    void SeedFromTime();
    void Regenerate();
};
