/*
 * Produces pseudo-random words from a 624-word state, which is refilled once every word has been
 * read. Next reseeds from the time if the index is left at kUnseeded.
 */
#include "graphics/render/RandomGenerator.h"

#include <cstdlib>
#include <ctime>

RandomGenerator::RandomGenerator()
{
    index = kUnseeded;
    SeedFromTime();
}

void RandomGenerator::SeedFromTime()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Seed(static_cast<uint32_t>(std::rand() & 0x7FFF));
}

void RandomGenerator::Seed(uint32_t seed)
{
    uint32_t x = seed;
    // Each state word takes its high half from one step of the seed sequence and its low half from
    // the next.
    for (uint32_t& word : state) {
        word = x & 0xFFFF0000u;
        x = 69069u * x + 1u;
        word |= (x & 0xFFFF0000u) >> 16;
        x = 69069u * x + 1u;
    }
    index = kWords;
}

void RandomGenerator::Regenerate()
{
    constexpr uint32_t kUpper = 0x80000000u, kLower = 0x7FFFFFFFu, kMatrix = 0x9908B0DFu;
    constexpr int32_t kM = 397;
    for (int32_t i = 0; i < kWords; ++i) {
        const uint32_t y = (state[static_cast<size_t>(i)] & kUpper) | (state[static_cast<size_t>((i + 1) % kWords)] & kLower);
        state[static_cast<size_t>(i)] =
            state[static_cast<size_t>((i + kM) % kWords)] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    index = 0;
}

uint32_t RandomGenerator::Next(uint32_t range)
{
    if (index == kUnseeded) SeedFromTime();
    if (index >= kWords) Regenerate();
    uint32_t y = state[static_cast<size_t>(index++)];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    // With range 10, a tempered 7 is returned as is and 25 as 5; a word equal to the range is also
    // returned as is.
    if (y <= range) return y;
    if (range == 0) return 0;
    return y % range;
}
