#include "support/CompositorGame.h"

#include "support/PictureWriter.h"

namespace support {

ArchiveFolder CompositorGame()
{
    ArchiveFolder game = MinimalGame();
    game.Add('b', SolidPicture(64, 32, {0, 0, 255}));
    game.Add('b', SolidPicture(64, 32, {0, 255, 0}));
    game.Add('b', SolidPicture(32, 32, {255, 0, 0}));
    game.Add('b', SolidPicture(8, 8, {255, 255, 255}));
    game.Add('b', SolidPicture(8, 8, {0, 0, 0}));
    game.Add('b', PackedPicture(256, 3, Plane(256, 3, [](uint32_t x, uint32_t) {
                                    const auto v = static_cast<uint8_t>(255 - x);
                                    return std::array<uint8_t, 3>{v, v, v};
                                })));
    game.Add('f', LayoutEntry({.pictures = {0, 1, 2}, .keys = {{100, 50, 5, 7}, {300, 60, 8, 0}}}));
    game.Add('f', LayoutEntry({.pictures = {1}, .clips = {0}, .keys = {{10, 20, 10, 0}}}));
    game.Add('f', LayoutEntry({.pictures = {0}, .keys = {{0, 0, 59, 0}}, .exclusion = 1}));
    game.Add('f', LayoutEntry({.pictures = {1}, .clips = {7}, .keys = {{0, 0, 1, 0}}}));
    ClipTableSpec clip;
    clip.fixedPicture = 0;
    clip.commands = {{.type = 1, .pictureOrJump = 3, .a = 5, .b = 6, .duration = 100},
                     {.type = 1, .pictureOrJump = 4, .a = 5, .b = 6, .duration = 100}};
    game.Add('p', ClipTableEntry(clip));
    Bytes grey;
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 64; ++x) grey.push_back(static_cast<uint8_t>(x * 4));
    game.Add('n', PackedPicture(64, 48, grey));
    game.Add('l', Ints({59}));
    game.Add('m', Ints({20, 2, 0, 1, 0, 1, 255, 5, 6, 0, 0, 3, 0, 1, 1, 1, 255, 0, 0, 0, 0, 4, 2, 0, 2, 1, 0, 0, 1, 1,
                        0, 1, 0}));
    return game;
}

} // namespace support
