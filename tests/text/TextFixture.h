#pragma once
// A message window set up from title settings on the IPA Gothic font, with
// a drawing texture on the recording device: 24-pixel text, character cells
// 23 pixels apart, lines 32 pixels apart, ten characters a line from x = 100,
// three lines a page from y = 100.

#include <gtest/gtest.h>

#include <string>

#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/TextureData.h"
#include "platform/fonts/Fonts.h"
#include "platform/gfx/fake/FakeDevice.h"
#include "platform/sys/Cp932.h"
#include "text/CTextWin.h"

inline constexpr char kTestFont[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// A text line of the compiled script: 'S' and the text XOR-ed with the key.
inline ScriptLine TextLine(const std::string& cp932, uint8_t key = 0x5A)
{
    ScriptLine line;
    line.data[0] = 'S';
    for (size_t i = 0; i < cp932.size() && i + 1 < ScriptLine::kCapacity; ++i)
        line.data[1 + i] = static_cast<uint8_t>(cp932[i]) ^ key;
    line.length = static_cast<int32_t>(std::min<size_t>(cp932.size() + 1, ScriptLine::kCapacity));
    line.key = key;
    return line;
}

inline std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

// n copies of a CP932 character.
inline std::string Repeat(const char* utf8, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += Sjis(utf8);
    return out;
}

// The working-text form of a CP932 string of 2-byte characters.
inline std::string Triplets(const std::string& cp932)
{
    std::string out;
    for (size_t i = 0; i + 1 < cp932.size(); i += 2) {
        out.push_back(cp932[i]);
        out.push_back('0');
        out.push_back(cp932[i + 1]);
    }
    return out;
}

inline const std::string kLineBreak = "\xFE" "0" "\xFE";

// A ruby group as a message holds it.
inline std::string RubyGroup(const char* ruby, const char* base)
{
    const std::string r = Sjis(ruby), b = Sjis(base);
    std::string out = "\xFF\xFF";
    out.push_back(static_cast<char>(r.size() / 2));
    out += r;
    out.push_back(static_cast<char>(b.size() / 2));
    return out + b;
}

// The title settings of the fixture's window, into an archive.
inline void SetTextSettings(LZW& archive)
{
    auto& s = archive.settings;
    s[kSetF] = 24;
    s[kSetN] = 0;
    s[kSetX] = 0;
    s[kSetY] = 8;
    s[kSetAL] = 100, s[kSetAT] = 100, s[kSetAR] = 340, s[kSetAB] = 300, s[kSetM] = 3;
    s[kSetNL] = 50, s[kSetNT] = 40, s[kSetNR] = 700, s[kSetNB] = 700, s[kSetNM] = 10;
    s[kSetGM] = 0;
    s[kSetH] = 768;
    archive.textWindowPicture = -1;
    archive.textWindowAnimation = -1;
    archive.breakListA = "AH:" + Sjis("、。");
    archive.breakListB = "AL:" + Sjis("」");
    archive.waitList = "WC:" + Sjis("、");
}

class TextWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::fonts::UseFontFile(kTestFont);
        SetTextSettings(archive);
        w.Initialize(compositor, nullptr, archive, nullptr);
        w.drawingTexture->CreateBlankSystemMemory(&device, 1024, 768);
    }
    void TearDown() override { plat::fonts::UseFontFile(""); }

    // The BGRA bytes of a pixel of the drawing texture.
    const uint8_t* Pixel(int32_t x, int32_t y)
    {
        gfx::LockedRect lr;
        const plat::Rect r{0, 0, 1024, 768};
        w.drawingTexture->texture->LockRect(0, lr, &r, 0);
        w.drawingTexture->texture->UnlockRect(0);
        return lr.bits + static_cast<ptrdiff_t>(y) * lr.pitch + static_cast<ptrdiff_t>(x) * 4;
    }
    // Pixels of the area with alpha above 0.
    int Inked(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        int n = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x) n += Pixel(x, y)[3] != 0;
        return n;
    }

    int Step(ScriptLine& line, int32_t ms = 16) { return w.StepTextOutput(compositor, nullptr, line, ms, 0); }

    gfx::FakeDevice device{gfx::PresentParameters{}};
    LZW archive;
    CDraw compositor;
    CTextWin w;
};
