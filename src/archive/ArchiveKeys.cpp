/*
 * Reads the archive constants from the game settings into an ArchiveKeys, keeping each default
 * whose setting is out of range, and applies the movie XOR walk in place.
 */
#include "archive/ArchiveKeys.h"

#include <algorithm>

#include "common/GameSettings.h"

ArchiveKeys ArchiveKeys::FromSettings(const GameSettings& settings)
{
    ArchiveKeys keys;
    // Only the low 8 bits are kept, so 0x1A5 gives 0xA5.
    keys.digitMask = static_cast<uint8_t>(settings.GetInt("archive_digit_mask", keys.digitMask));
    const int64_t start = settings.GetInt("movie_scramble_start", keys.movieStart);
    if (start >= 0 && start <= UINT32_MAX) keys.movieStart = static_cast<uint32_t>(start);
    std::vector<uint8_t> cycle = settings.GetBytes("movie_scramble_cycle", keys.movieCycle);
    if (!cycle.empty() && std::find(cycle.begin(), cycle.end(), 0) == cycle.end()) keys.movieCycle = std::move(cycle);
    return keys;
}

void ScrambleMovieBytes(uint8_t* bytes, size_t size, const ArchiveKeys& keys)
{
    if (!bytes || keys.movieCycle.empty()) return;
    size_t step = 0;
    // With the default cycle, the byte at 64 is XOR-ed with 3, the byte at 69 with 5, and the byte
    // at 76 with 7.
    for (size_t p = keys.movieStart; p < size;) {
        const uint8_t v = keys.movieCycle[step];
        bytes[p] ^= v;
        step = (step + 1) % keys.movieCycle.size();
        // FromSettings refuses such cycles, but keys built directly may hold a 0; the walk stops
        // there instead of touching the same byte forever.
        if (keys.movieCycle[step] == 0) return;
        p += keys.movieCycle[step];
    }
}
