// The sound of whole games, played by the program on its fake window, the
// null sound device and a virtual clock, heard through a sink: a compressed
// voice against the same voice as plain PCM, and one that cannot be
// converted; music files and a media file when the decoder module cannot be
// loaded.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/CPelwyneApp.h"
#include "platform/fonts/Fonts.h"
#include "platform/media/DecoderModule.h"
#include "platform/sound/fake/NullSoundDevice.h"
#include "platform/sound/fake/WavSink.h"
#include "platform/sys/Log.h"
#include "platform/sys/fake/FakeClock.h"
#include "platform/window/Messages.h"
#include "platform/window/fake/FakeWindow.h"
#include "support/ArchiveWriter.h"
#include "support/AudioFixtures.h"
#include "support/CodedWaves.h"
#include "support/ScriptWriter.h"
#include "support/TempDir.h"

namespace {

using support::Bytes;
using support::N;

constexpr int kRate = 22050;

Bytes Name(const char* s)
{
    Bytes b(s, s + std::strlen(s));
    b.push_back(0);
    return b;
}

// A game of one page: what `begin` adds to the script comes before it.
support::ArchiveFolder OnePageGame(const std::function<void(support::ScriptWriter&)>& begin)
{
    support::ArchiveFolder folder;
    folder.main.records[0] = "Ostrevane\xFE";
    folder.main.records[1] = support::SettingsRecord({{"W:", 1024}, {"H:", 768}, {"L:", 60}});
    support::ScriptWriter script;
    begin(script);
    script.Text("\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD");  // こんにちは
    script.Command(Opcode::WaitClick);
    folder.AddScript(0, script.Bytes());
    return folder;
}

class GameSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
        plat::UseFakeWindows();
        plat::fonts::UseFontFile("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
        plat::sound::InstallDeviceFactory(
            [this] { return std::unique_ptr<plat::sound::Device>(new plat::sound::NullSoundDevice(clock, &sink)); });
    }
    void TearDown() override
    {
        app.reset();
        plat::sound::InstallDeviceFactory(nullptr);
        plat::fonts::UseFontFile("");
        plat::media::UseDecoderModulePaths({});
    }

    void Start(const support::ArchiveFolder& folder)
    {
        app.reset();
        sink.samples.clear();
        folder.Write(game.Path());
        app = std::make_unique<CPelwyneApp>();
        app->SetGameFolder(game.Path());
        ASSERT_TRUE(app->StartUp());
    }
    // Main-loop passes of 16 ms for about `ms`; then what was heard is up to
    // date.
    void Play(int ms)
    {
        for (int t = 0; t < ms; t += 16) {
            clock.Advance(16);
            app->RunOnePass();
        }
        static_cast<plat::sound::NullSoundDevice*>(app->executive.sound.device.get())->CatchUp();
    }
    int Peak() const
    {
        int peak = 0;
        for (int16_t v : sink.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
        return peak;
    }

    plat::sys::FakeClock clock{5000};
    plat::sound::WavSink sink;
    support::TempDir game;
    support::TempDir dataHome;
    std::unique_ptr<CPelwyneApp> app;
};

// The page's voice, coded as Microsoft ADPCM, is heard as the same voice
// stored as 16-bit PCM is, within what the coding changes; one that cannot
// be converted is not heard, and the terminal names it.
TEST_F(GameSound, ACompressedVoiceIsHeardAsItsPcmIs)
{
    const std::vector<int16_t> tone = support::MakeTone(1, kRate, kRate / 2, 440.0);
    const Bytes adpcm = support::EncodeWave(0x0002, tone, 1, kRate);
    ASSERT_FALSE(adpcm.empty());
    std::vector<std::vector<int16_t>> heard;
    for (const Bytes& voice : {support::MakeWav(1, kRate, 16, support::PcmBytes(tone)), adpcm}) {
        support::ArchiveFolder folder = OnePageGame([](support::ScriptWriter& w) {
            w.Command(Opcode::PlayVoice, {N(0), N(1)});
        });
        folder.Add('j', voice);
        ASSERT_NO_FATAL_FAILURE(Start(folder));
        Play(1000);
        heard.push_back(sink.samples);
    }
    // Each from its first sound on: the two programs started at other times
    // of the clock.
    const auto fromStart = [](const std::vector<int16_t>& v) {
        const auto first = std::find_if(v.begin(), v.end(), [](int16_t x) { return x != 0; });
        return std::vector<int16_t>(first - (first - v.begin()) % 2, v.end());
    };
    const std::vector<int16_t> plain = fromStart(heard[0]);
    const std::vector<int16_t> coded = fromStart(heard[1]);
    // Half a second of a voice at the output's 44100 frames a second.
    ASSERT_GT(plain.size(), 2u * 22050);
    ASSERT_GT(coded.size(), 2u * 22050);
    int peak = 0;
    double signal = 0, noise = 0;
    for (size_t i = 0; i < 2u * 22050; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(plain[i])));
        signal += std::pow(plain[i], 2);
        noise += std::pow(plain[i] - coded[i], 2);
    }
    EXPECT_GT(peak, 2000) << "the voice is heard";
    EXPECT_GT(10.0 * std::log10(signal / std::max(noise, 1.0)), 30.0);

    // A voice in a format nothing converts is silent, and named on the
    // terminal once, though the page plays it twice.
    std::vector<std::string> lines;
    plat::sys::SetLogSink([&](const std::string& line) { lines.push_back(line); });
    support::ArchiveFolder folder = OnePageGame([](support::ScriptWriter& w) {
        w.Command(Opcode::PlayVoice, {N(1), N(1)});
        w.Text("\x82\xA0");  // あ
        w.Command(Opcode::WaitClick);
        w.Command(Opcode::PlayVoice, {N(1), N(1)});
    });
    folder.Add('j', adpcm);
    folder.Add('j', support::MakeWav(1, kRate, 16, support::PcmBytes(tone), {}, 0x0160));
    ASSERT_NO_FATAL_FAILURE(Start(folder));
    Play(1000);
    const std::string firstPage = app->executive.textWindow.state.workingText;
    plat::LastFakeWindow()->PostMessage(plat::WM_LBUTTONDOWN, 0, plat::MakeLParam(500, 300));
    plat::LastFakeWindow()->PostMessage(plat::WM_LBUTTONUP, 0, plat::MakeLParam(500, 300));
    Play(1000);
    plat::sys::SetLogSink({});
    EXPECT_NE(app->executive.textWindow.state.workingText, firstPage) << "the second page is shown";
    EXPECT_EQ(Peak(), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("sound 1 of table 'j'"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("0x0160"), std::string::npos) << lines[0];
}

// Without the decoder module, two music files and a media file play nothing;
// one box says so, in the words of the movies' failed start, and neither
// the music nor the file player tries again.
TEST_F(GameSound, WithoutTheDecoderModuleMusicAndMediaFilesStaySilentAfterOneBox)
{
    const Bytes song = support::EncodeOggVorbis(support::MakeTone(2, kRate, kRate, 330.0), 2, kRate);
    ASSERT_FALSE(song.empty());
    game.Write("one.ogg", song);
    game.Write("two.ogg", song);
    game.Write("film.ogg", song);
    support::ArchiveFolder folder = OnePageGame([](support::ScriptWriter& w) {
        w.Command(Opcode::PlayBgm, {N(0)});
        w.Command(Opcode::PlayBgm, {N(1)});
        w.Command(Opcode::PlayMovie, {N(0), N(0)});
    });
    folder.Add('h', Name("one.ogg"));
    folder.Add('h', Name("two.ogg"));
    folder.Add('i', Name("film.ogg"));
    plat::media::UseDecoderModulePaths({dataHome.File("ostrevane-decoder.so")});
    ASSERT_NO_FATAL_FAILURE(Start(folder));
    Play(500);
    MainExecutive& ex = app->executive;
    ex.filePlayer.OpenAndPlay(0, 0, 0, 1024, 768);
    ex.sound.StartBgm(0);
    Play(200);

    const auto& boxes = plat::LastFakeWindow()->boxes;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "FFmpegの初期化に失敗しました");
    EXPECT_EQ(boxes[0].caption, "Ostrevane");
    EXPECT_EQ(ex.sound.directShowFailed, 1);
    EXPECT_EQ(ex.filePlayer.disabled, 1);
    EXPECT_EQ(ex.filePlayer.OpenFile(), nullptr);
    EXPECT_EQ(ex.sound.bgm, nullptr);
    EXPECT_EQ(Peak(), 0);
}

} // namespace
