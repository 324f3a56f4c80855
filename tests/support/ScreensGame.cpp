/*
 * Fills table 'b' with solid-colour pictures in the sizes the screen tests expect, then builds the
 * references to them: a pair list naming pictures 0 to 12 and a layout-number text naming the five
 * panel pictures from kFirstPanelPicture on.
 */
#include "support/ScreensGame.h"

#include "support/PictureWriter.h"

namespace support {

namespace {

struct Size {
    uint32_t w, h;
};
constexpr Size kScreenPictures[13] = {{8, 8},   {64, 64},  {20, 30},  {236, 30}, {80, 40},  {80, 40},  {24, 24},
                                      {24, 24}, {64, 64},  {238, 30}, {238, 30}, {140, 50}, {144, 50}};
constexpr Size kPanelPictures[5] = {{512, 64}, {16, 768}, {16, 64}, {512, 64}, {32, 32}};

} // namespace

void AddScreenPictures(ArchiveFolder& game)
{
    for (int i = 0; i < kFirstPanelPicture; ++i) {
        // Ids 13 to 19 have no listed size and get 8 x 8 fillers, so the panel pictures land at 20
        // to 24; the first channel, 10 x i, tells the screen pictures apart.
        const Size s = i < 13 ? kScreenPictures[i] : Size{8, 8};
        game.Add('b', SolidPicture(s.w, s.h, {static_cast<uint8_t>(10 * i), 100, 200}));
    }
    for (const Size& s : kPanelPictures) game.Add('b', SolidPicture(s.w, s.h, {50, 60, 70}));
}

Bytes ScreenPicturePairs()
{
    // The braced initialiser makes one element holding the count 13, not thirteen zeros; a (0, id)
    // pair per picture follows it.
    std::vector<int32_t> pairs{13};
    for (int32_t i = 0; i < 13; ++i) {
        pairs.push_back(0);
        pairs.push_back(i);
    }
    return Ints(pairs);
}

std::string PanelPictureIds()
{
    std::string text;
    for (int32_t i = 0; i < 5; ++i) AppendLayoutNumber(text, kFirstPanelPicture + i);
    return text;
}

} // namespace support
