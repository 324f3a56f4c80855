// Pictures that cannot be shown, among good ones, in a game played by the
// whole program on Mesa's software renderer: each is named once on the
// terminal, however often it is drawn or shown again, and the game shows
// the pictures after it.
#include <algorithm>
#include <string>
#include <vector>

#include "PixelGame.h"
#include "platform/sys/Log.h"
#include "support/ImageFileWriter.h"
#include "support/PictureWriter.h"
#include "support/ScriptWriter.h"

namespace {

using support::A;
using support::Bytes;
using support::N;
using support::ScriptWriter;

class UnshownPictures : public PixelGame {
protected:
    void SetUp() override
    {
        PixelGame::SetUp();
        plat::sys::SetLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override
    {
        PixelGame::TearDown();
        plat::sys::SetLogSink({});
    }
    // The lines that name a part.
    std::vector<std::string> Naming(const std::string& part) const
    {
        std::vector<std::string> found;
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) found.push_back(l);
        return found;
    }
    std::vector<std::string> lines;
};

// Layer i shows picture i at (50 + 200 i, 100):
// 0 a texture picture whose DDS file is cut short;
// 1 bytes of no picture kind;
// 2 an ordinary red picture, shown after the others;
// 3 and 4 entries whose bytes lie past the end of their data file.
support::ArchiveFolder Folder()
{
    support::ArchiveFolder folder;
    folder.main.records[0] = "Ostrevane\xFE";
    folder.main.records[1] = support::SettingsRecord({{"W:", 1024}, {"H:", 768}, {"L:", 60}, {"NV:", 10}, {"GV:", 10}});
    const Bytes dds = support::DdsBlocksFile(64, 64, "DXT1", Bytes(8 * 16 * 16, 0x55));
    folder.Add('b', support::ImageFileBlob('c', Bytes(dds.begin(), dds.begin() + 300)));
    folder.Add('b', Bytes{'q', 1, 2, 3, 4, 5});
    folder.Add('b', support::SolidPicture(64, 64, {0, 0, 255}));
    for (int i = 0; i < 2; ++i) {
        support::ArchiveFolder::Options past;
        past.storedSize = 1 << 20;
        folder.Add('b', support::SolidPicture(64, 64, {255, 0, 0}), past);
    }
    for (int32_t i = 0; i < 5; ++i)
        folder.Add('f', support::LayoutEntry({.pictures = {i}, .keys = {{50 + 200 * i, 100, 5 + i, 0}}}));
    ScriptWriter start;
    const auto show = [&](int32_t layer) { start.Layer({N(layer), N(1), N(0), N(1), N(0), N(0), N(0)}); };
    for (int32_t layer : {0, 1, 3, 4, 2}) show(layer);
    start.Command(Opcode::LetVariable, {A(1), N(1)});
    start.Text("\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD");
    // Shown again: the pictures are read and uploaded anew.
    for (int32_t layer : {0, 1, 3, 4, 2}) start.Layer({N(layer), N(0), N(0), N(0)});
    for (int32_t layer : {0, 1, 3, 4, 2}) show(layer);
    start.Command(Opcode::LetVariable, {A(2), N(1)});
    start.Text("\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD");
    folder.AddScript(0, start.Bytes());
    return folder;
}

} // namespace

TEST_F(UnshownPictures, EachIsNamedOnceAndThePicturesAfterThemAreShown)
{
    if (!Start(Folder())) return;
    MainExecutive& ex = app->executive;
    ASSERT_TRUE(FramesUntil([&] { return ex.GetVariable(1) == 1; }, 200));
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(Pixel(450 + 32, 100 + 32), (Bgr{0, 0, 255})) << "the red picture after them";
    window->PostMessage(plat::WM_LBUTTONDOWN, 1, plat::MakeLParam(500, 500));
    window->PostMessage(plat::WM_LBUTTONUP, 0, plat::MakeLParam(500, 500));
    ASSERT_TRUE(FramesUntil([&] { return ex.GetVariable(2) == 1; }, 400));
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(Pixel(450 + 32, 100 + 32), (Bgr{0, 0, 255}));

    struct Case {
        int32_t picture;
        const char* why;
    } cases[] = {
        {0, "its image file of 300 bytes cannot be read as a texture"},
        {1, "its bytes are of no picture kind"},
        {3, "lie past the end of its data file"},
        {4, "lie past the end of its data file"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> named = Naming("picture " + std::to_string(c.picture) + " of table 'b'");
        ASSERT_EQ(named.size(), 1u) << "picture " << c.picture;
        EXPECT_NE(named[0].find(c.why), std::string::npos) << named[0];
        EXPECT_NE(named[0].find("Arc05.dat"), std::string::npos) << named[0];
        EXPECT_NE(named[0].find("it is not shown"), std::string::npos) << named[0];
    }
    EXPECT_TRUE(Naming("picture 2 ").empty());
    EXPECT_EQ(lines.size(), 4u) << "nothing else: " << ::testing::PrintToString(lines);
}
