/*
 * Round-trips the message window's saved record (Store, LoadRecord, Restore), including records
 * cut short or with counts far larger than their bytes. It also covers the fifty-page TextBacklog
 * with its newest-first lookups, and the default colour tables. On the fixture window it checks
 * history browsing, the backlog page with its clickable voiced rows, and the per-page textures
 * from BuildHistoryList. Hand-built byte vectors written with PutU32 stand for short and oversized
 * records.
 */
#include <vector>

#include "TextFixture.h"

namespace {

// The buffer is copied out so the same window can be stored again later without changing an
// earlier result.
std::vector<uint8_t> Stored(CTextWin& w)
{
    w.Store();
    return std::vector<uint8_t>(w.buffer.data, w.buffer.data + w.buffer.size);
}

void Load(CTextWin& w, const std::vector<uint8_t>& bytes)
{
    w.LoadRecord(bytes.data(), static_cast<int32_t>(bytes.size()));
    w.Restore();
}

// Little-endian: 1 becomes 01 00 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

TEST(TextRecord, StoresThePageTheStateAndTheHistoryAndReadsThemBack)
{
    CTextWin w;
    w.windowShown = 1;
    w.state.workingText = "typed";
    w.state.previousPageText = "ended";
    // With fitTestArmed 0 the stored page text is previousPageText, which is why the loaded window
    // shows "ended"; with it set (611) the stored text is workingText.
    w.state.fitTestArmed = 0;  // a page just ended: the one on screen is the ended one
    w.state.pageEnd = 1;
    w.state.position = 6;
    w.state.choiceKind = 3;
    w.state.layout = 1;
    w.state.pageVoice = 12;
    w.state.pageVoiceCharacter = 4;
    w.hoveredChoice = 2;
    w.fontChangePending = 1;
    w.pendingFontSize = 30;
    w.history.pageTexts = {"one", "two"};
    w.history.pageHeights = {64, 96};
    w.history.voices = {7, -1};
    w.history.speakers = {1, -1};
    w.dirtyRect = plat::Rect{98, 87, 340, 200};
    const std::vector<uint8_t> bytes = Stored(w);
    EXPECT_EQ(bytes.size(), static_cast<size_t>(w.appendCount));

    CTextWin r;
    Load(r, bytes);
    EXPECT_EQ(r.windowShown, 1);
    EXPECT_EQ(r.state.workingText, "ended");
    EXPECT_EQ(r.state.pageEnd, 1);
    EXPECT_EQ(r.state.position, 6);
    EXPECT_EQ(r.state.choiceKind, 3);
    EXPECT_EQ(r.state.layout, 1);
    EXPECT_EQ(r.state.pageVoice, 12);
    EXPECT_EQ(r.state.pageVoiceCharacter, 4);
    EXPECT_EQ(r.hoveredChoice, 2);
    // clickWait was never set on the stored window; Restore sets it on every load, as the cut
    // record below shows as well.
    EXPECT_EQ(r.state.clickWait, 1) << "a loaded game waits for a click first";
    EXPECT_EQ(r.fontChangePending, 1);
    EXPECT_EQ(r.pendingFontSize, 30);
    EXPECT_EQ(r.history.pageTexts, w.history.pageTexts);
    EXPECT_EQ(r.history.pageHeights, w.history.pageHeights);
    EXPECT_EQ(r.history.voices, w.history.voices);
    EXPECT_EQ(r.history.speakers, w.history.speakers);
    EXPECT_EQ(r.dirtyRect.left, 98);
    EXPECT_EQ(r.dirtyRect.right, 340);

    w.state.fitTestArmed = 1;
    w.history.Clear();
    Load(r, Stored(w));
    EXPECT_EQ(r.state.workingText, "typed") << "the page being typed";
    EXPECT_TRUE(r.history.pageTexts.empty());
}

TEST(TextRecord, ShortAndHostileRecordsLeaveWhatTheyDoNotHold)
{
    // Cut after the position: the later fields keep their values.
    std::vector<uint8_t> cut;
    // The bytes read back as windowShown 1, a two-byte working text "ab", one more word and
    // position 4; nothing follows them, so layout and pendingFontSize keep their earlier values.
    PutU32(cut, 1);
    PutU32(cut, 2);
    cut.push_back('a');
    cut.push_back('b');
    PutU32(cut, 1);
    PutU32(cut, 4);
    CTextWin w;
    w.state.layout = 1;
    w.pendingFontSize = 33;
    Load(w, cut);
    EXPECT_EQ(w.windowShown, 1);
    EXPECT_EQ(w.state.workingText, "ab");
    EXPECT_EQ(w.state.position, 4);
    EXPECT_EQ(w.state.layout, 1);
    EXPECT_EQ(w.pendingFontSize, 33);
    EXPECT_EQ(w.state.clickWait, 1);

    // Counts far beyond the record: a page text of 2^31 bytes and 4 billion
    // history pages end where the record ends.
    std::vector<uint8_t> hostile;
    for (int i = 0; i < 13; ++i) PutU32(hostile, 0);  // items 1 to 13, an empty page text
    PutU32(hostile, 0xFFFFFFFFu);
    PutU32(hostile, 5);
    PutU32(hostile, 6);
    PutU32(hostile, 0x80000000u);
    // Only three bytes follow the 0x80000000 length; the zero among them ends the text at "p", and
    // the single page keeps voice 5.
    hostile.insert(hostile.end(), {'p', 0, 'q'});
    Load(w, hostile);
    ASSERT_EQ(w.history.pageTexts.size(), 1u);
    EXPECT_EQ(w.history.pageTexts[0], "p") << "a zero byte ends a page's text";
    EXPECT_EQ(w.history.voices[0], 5);
}

TEST(TextRecord, ARecordOfMoreThanFiftyPagesGivesTheNewestFiftyWithTheirOwnVoices)
{
    // The panel keeps 50 rows and counts voices from the oldest page: a
    // longer list would give the rows' voice marks to the wrong pages.
    CTextWin w;
    // Sixty pages with voice 100 + i and speaker i % 4, so after the load the newest fifty must
    // keep the values of their own pages.
    for (int32_t i = 1; i <= 60; ++i) {
        w.history.pageTexts.push_back("page" + std::to_string(i));
        w.history.pageHeights.push_back(i);
        w.history.voices.push_back(100 + i);
        w.history.speakers.push_back(i % 4);
    }
    CTextWin r;
    Load(r, Stored(w));
    ASSERT_EQ(r.history.pageTexts.size(), TextBacklog::kCapacity);
    ASSERT_EQ(r.history.voices.size(), TextBacklog::kCapacity);
    ASSERT_EQ(r.history.speakers.size(), TextBacklog::kCapacity);
    ASSERT_EQ(r.history.pageHeights.size(), TextBacklog::kCapacity);
    EXPECT_EQ(r.history.pageTexts.front(), "page11");
    EXPECT_EQ(r.history.GetPageText(0), "page60");
    for (int32_t k = 0; k < 50; ++k) {
        // Index 0 is the newest page (page 60), so page k has voice 160 − k and speaker (60 − k) %
        // 4; the oldest page kept is page 11, which also has height 11.
        EXPECT_EQ(r.history.GetPageVoice(k), 160 - k) << k;
        EXPECT_EQ(r.history.GetPageSpeaker(k), (60 - k) % 4) << k;
    }
    EXPECT_EQ(r.history.pageHeights.front(), 11);
}

TEST(TextWindow, TheCustomColoursOfBothChoosersStartWhite)
{
    const CTextWin w;
    for (size_t i = 0; i < w.colourTableA.size(); ++i) {
        EXPECT_EQ(w.colourTableA[i], 0xFFFFFFu) << i;
        EXPECT_EQ(w.colourTableB[i], 0xFFFFFFu) << i;
    }
}

TEST(TextHistory, HoldsTheLastFiftyPagesNotWhileBrowsingNorEmptyOnes)
{
    TextBacklog h;
    for (int i = 1; i <= 51; ++i) {
        // pageAdded has to be cleared for each page because AddPage adds only once per page; the
        // last loop leaves it set, so "again" is refused.
        h.pageAdded = 0;
        h.voiceAdded = 0;
        ASSERT_EQ(h.AddPage("page" + std::to_string(i), i), 1);
        h.AddVoice(i, -i);
    }
    ASSERT_EQ(h.pageTexts.size(), 50u);
    EXPECT_EQ(h.pageTexts.front(), "page2");
    EXPECT_EQ(h.pageHeights.front(), 2);
    EXPECT_EQ(h.voices.size(), 50u);
    EXPECT_EQ(h.AddPage("again", 1), 0) << "once per page";
    h.pageAdded = 0;
    EXPECT_EQ(h.AddPage("", 1), 0);
    h.browseIndex = 0;
    // browseIndex 0 means the history is being browsed, and AddPage refuses pages while that is
    // so.
    EXPECT_EQ(h.AddPage("while browsing", 1), 0);

    const struct {
        int32_t k;
        std::string text;
        int32_t voice;
    } cases[] = {{-1, "", -1}, {0, "page51", 51}, {1, "page50", 50}, {49, "page2", 2}, {80, "page2", 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(h.GetPageText(c.k), c.text) << c.k;
        EXPECT_EQ(h.GetPageVoice(c.k), c.voice) << c.k;
        EXPECT_EQ(h.GetPageSpeaker(c.k), c.voice == -1 ? -1 : -c.voice) << c.k;
    }
    h.Clear();
    EXPECT_EQ(h.GetPageText(0), "");
    EXPECT_EQ(h.browseIndex, -1);
}

class HistoryPages : public TextWindowTest {};

TEST_F(HistoryPages, BrowsingStepsBackAndForwardThroughTheWorkingText)
{
    for (const char* text : {"あ", "い", "う"}) {
        w.state.workingText = Triplets(Sjis(text));
        w.history.pageAdded = 0;
        // Each push adds the working text as a page and keeps it as previousPageText.
        w.PushPageToBacklog();
    }
    EXPECT_EQ(w.state.previousPageText, Triplets(Sjis("う")));
    // The first step back shows the newest page; three pages give indexes 0 to 2, so the fourth
    // step stays at the oldest, index 2.
    EXPECT_EQ(w.HistoryBack(), 1);
    EXPECT_EQ(w.state.workingText, Triplets(Sjis("う")));
    w.HistoryBack();
    w.HistoryBack();
    EXPECT_EQ(w.HistoryBack(), 1) << "the oldest page stays";
    EXPECT_EQ(w.history.browseIndex, 2);
    EXPECT_EQ(w.state.workingText, Triplets(Sjis("あ")));
    EXPECT_EQ(w.HistoryForward(), 1);
    EXPECT_EQ(w.state.workingText, Triplets(Sjis("い")));
    w.HistoryForward();
    w.HistoryForward();
    EXPECT_EQ(w.history.browseIndex, 0) << "forward never leaves browsing";
}

TEST_F(HistoryPages, TheHistoryPageShowsAsManyPagesAsFitAndMakesVoicedOnesClickable)
{
    // Heights 200 + 12 each from y = 25: two pages fit below 530.
    for (int i = 0; i < 3; ++i) {
        w.history.pageTexts.push_back(Triplets(Sjis("あ")) + kLineBreak);
        w.history.pageHeights.push_back(200);
    }
    w.history.voices = {5, -1, 7};
    w.history.speakers = {1, -1, 2};
    w.history.browseIndex = 0;
    w.RenderBacklogPage();
    // Only one of the rows that fit carries a voice, so only that row gets a hit rectangle.
    EXPECT_EQ(w.historyRowVoices, (std::vector<int32_t>{7})) << "pages 1 and 2";
    ASSERT_EQ(w.choiceHitRegion.rectangles.size(), 1u);
    EXPECT_EQ(w.choiceHitRegion.rectangles[0].top, 25 + 32 + 12);
    EXPECT_EQ(Pixel(150, 25 + 32)[3], 128) << "a half-transparent line after a page";
    EXPECT_GT(Inked(100, 25, 130, 57), 50);

    // Starting one page further back, the count runs out at the oldest page and resets browseIndex
    // to 0; rows without a voice are left out of both lists.
    w.history.browseIndex = 1;
    w.RenderBacklogPage();
    EXPECT_EQ(w.history.browseIndex, 0) << "the count stopped at the oldest page";
    EXPECT_EQ(w.historyRowVoices, (std::vector<int32_t>{5, 7}));
    EXPECT_EQ(w.historyRowSpeakers, (std::vector<int32_t>{1, 2}));
}

} // namespace

namespace {

TEST_F(HistoryPages, EachPageBecomesARowOfItsOwnDownToItsBottom)
{
    // Page 1: ten one-character lines; from y = 10 they are 29 apart, and a
    // line that would reach past 184 is not drawn.
    w.history.pageTexts.push_back(Triplets(Sjis("あいう")));
    std::string tall;
    for (int i = 0; i < 10; ++i) tall += Triplets(Sjis("漢")) + kLineBreak;
    w.history.pageTexts.push_back(tall);
    w.history.pageTexts.push_back("");
    w.state.penX = 123;
    w.state.penY = 77;
    w.state.pageLines = 2;

    // One texture per history page, built 400 × 200; the texture itself is 512 wide while its
    // image width is 400. The pen and line count of the page in progress are put back afterwards.
    const auto rows = w.BuildHistoryList(&device, 400, 200);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->imageInfo.width, 400u);
    EXPECT_EQ(rows[0]->desc.width, 512u);
    EXPECT_EQ(w.state.penX, 123) << "the page in progress keeps its pen";
    EXPECT_EQ(w.state.penY, 77);
    EXPECT_EQ(w.state.pageLines, 2);

    // Counts pixels with non-zero alpha in rows top to bottom − 1 of a row texture.
    const auto inked = [&](const TextureData& t, int32_t top, int32_t bottom) {
        gfx::LockedRect lr;
        t.texture->LockRect(0, lr, nullptr, 0);
        int n = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = 0; x < 400; ++x) n += lr.bits[y * lr.pitch + x * 4 + 3] != 0;
        t.texture->UnlockRect(0);
        return n;
    };
    EXPECT_GT(inked(*rows[0], 10, 34), 100) << "the text from the layout's left, y = 10";
    EXPECT_EQ(inked(*rows[0], 0, 9), 0);
    // The fifth line starts at 10 + 4 × 29 = 126.
    EXPECT_GT(inked(*rows[1], 126, 155), 50) << "the fifth line";
    EXPECT_EQ(inked(*rows[1], 155, 200), 0) << "no line past the bottom";
    // An empty page still gets its row, which stays blank.
    EXPECT_EQ(inked(*rows[2], 0, 200), 0);
    EXPECT_TRUE(w.BuildHistoryList(nullptr, 400, 200).empty()) << "no device, no rows";
}

} // namespace
