#pragma once
// Constants a game fixes for its archive and that the program cannot know,
// read from the game folder's "ostrevane.ini" (our defaults otherwise):
//
//   archive_digit_mask   = 0xA5                    XOR mask of the digit bytes
//                                                  of every packed-file header
//   movie_scramble_start = 64                      offset of the first scrambled
//                                                  byte of a movie entry
//   movie_scramble_cycle = 03 05 07 02 0B 0D 04 09 the XOR values, in order,
//                                                  repeated; each also is the
//                                                  step to the byte it touches
//
// A cycle holding a 0 (it would never move on) or an empty one is refused and
// the default kept.

#include <cstddef>
#include <cstdint>
#include <vector>

class GameSettings;

struct ArchiveKeys {
    uint8_t digitMask = 0xA5;
    uint32_t movieStart = 64;
    std::vector<uint8_t> movieCycle{0x03, 0x05, 0x07, 0x02, 0x0B, 0x0D, 0x04, 0x09};

    static ArchiveKeys FromSettings(const GameSettings& settings);
};

// Scrambles or unscrambles (the pattern is its own inverse) a movie entry in
// place: the byte at the start offset is XOR-ed with the first cycle value;
// each next touched byte lies as many bytes further on as the value it is
// XOR-ed with. An entry no longer than the start offset is left as it is.
void ScrambleMovieBytes(uint8_t* bytes, size_t size, const ArchiveKeys& keys);
