// The save image's header and records, and the three previews.

#include <gtest/gtest.h>

#include "common/CData.h"
#include "platform/sys/Cp932.h"
#include "save/SaveImage.h"

namespace {

std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

// Working-text cells of 2-byte characters: c0 '0' c1.
std::string Cells(const std::string& cp932)
{
    std::string out;
    // Each pair of bytes becomes three bytes, with '0' between the two. An odd last byte is
    // dropped, so 4 bytes and 5 bytes both give 6.
    for (size_t i = 0; i + 1 < cp932.size(); i += 2) out += std::string{cp932[i], '0', cp932[i + 1]};
    return out;
}

// A CData whose Store clears the record and writes its fixed bytes, with an empty Restore, so the
// writer can append known contents.
class Part final : public CData {
public:
    explicit Part(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    void Store() override
    {
        ClearRecord();
        PutBytes(bytes_.data(), static_cast<int32_t>(bytes_.size()));
    }
    void Restore() override {}

private:
    std::vector<uint8_t> bytes_;
};

// An image of nine records, record r holding r + 1 bytes of value r.
std::vector<uint8_t> NineRecordImage(const std::string& title, const std::string& preview)
{
    GrowBuffer image(kSaveImageStep);
    const std::vector<uint8_t> thumbnail(kThumbnailBytes, 0x42);
    SaveImageWriter w(image, 7, thumbnail.data(), kThumbnailBytes, title, preview);
    // Record sizes 1 to 9 add up to the 45 record bytes in the size check below.
    for (int r = 0; r < kSaveRecordCount; ++r) {
        Part p(std::vector<uint8_t>(static_cast<size_t>(r + 1), static_cast<uint8_t>(r)));
        p.Store();
        w.Append(p);
    }
    return std::vector<uint8_t>(image.data, image.data + image.size);
}

} // namespace

TEST(SaveImage, HeaderAndRecordsReadBackInTheirOrder)
{
    const std::vector<uint8_t> bytes = NineRecordImage("Title", "ab");
    // The size is the 4-byte version, a 4-byte thumbnail length and the thumbnail, 4 + 5 bytes for
    // "Title", 4 + 2 bytes for "ab", nine 4-byte record lengths, and the 45 record bytes.
    ASSERT_EQ(bytes.size(), 4u + 4 + kThumbnailBytes + 4 + 5 + 4 + 2 + 9 * 4 + 45);
    const auto view = ParseSaveImage(bytes.data(), bytes.size());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->version, 7u);
    EXPECT_EQ(view->thumbnail.size, 57600);
    EXPECT_EQ(view->thumbnail.data[0], 0x42);
    EXPECT_EQ(view->title, "Title");
    EXPECT_EQ(view->preview, "ab");
    for (int r = 0; r < kSaveRecordCount; ++r) {
        const auto& span = view->records[static_cast<size_t>(r)];
        ASSERT_EQ(span.size, r + 1);
        EXPECT_EQ(span.data[0], r);
    }
}

TEST(SaveImage, BuildingAgainReplacesTheWholeImage)
{
    GrowBuffer image(kSaveImageStep);
    // The 5000-byte title grows the buffer. The second build is then 4 bytes of version, 4 of an
    // empty thumbnail's length, 4 + 1 for "t" and 4 for the empty preview, 17 bytes in all, with
    // no records appended.
    SaveImageWriter(image, 1, nullptr, 0, std::string(5000, 'x'), "");
    const int32_t capacity = image.capacity;
    SaveImageWriter(image, 2, nullptr, 0, "t", "");
    EXPECT_EQ(image.size, 4 + 4 + 4 + 1 + 4);
    EXPECT_EQ(image.capacity, capacity) << "the capacity is never reduced";
    EXPECT_EQ(image.data[0], 2);
    EXPECT_EQ(image.capacity % kSaveImageStep, 0);
}

TEST(SaveImage, AnImageCutAnywhereOrWithALengthBeyondItsEndIsNotWhole)
{
    const std::vector<uint8_t> bytes = NineRecordImage("T", "");
    // Every shorter prefix, down to cut 0, has to fail to parse.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(ParseSaveImage(bytes.data(), cut)) << "cut at " << cut;
    std::vector<uint8_t> huge = bytes;
    // Bytes 4 to 7, just after the 4-byte version, are set all to 0xFF so the thumbnail's length
    // runs past the end.
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;  // the thumbnail's length
    EXPECT_FALSE(ParseSaveImage(huge.data(), huge.size()));
    std::vector<uint8_t> trailing = bytes;
    trailing.push_back(9);
    EXPECT_TRUE(ParseSaveImage(trailing.data(), trailing.size())) << "bytes after the ninth record are not read";
}

TEST(SaveImage, TheTitleEndsAtItsFirstZeroByte)
{
    // A zero at offset 2 cuts the title to "ab". A 1023-byte title with no zero comes back whole.
    const std::vector<uint8_t> bytes = NineRecordImage(std::string("ab\0cd", 5), "");
    EXPECT_EQ(ParseSaveImage(bytes.data(), bytes.size())->title, "ab");
    const std::string longTitle(1023, 'q');
    const std::vector<uint8_t> whole = NineRecordImage(longTitle, "");
    EXPECT_EQ(ParseSaveImage(whole.data(), whole.size())->title, longTitle);
}

TEST(SaveImage, PagePreviewTakesTheCharactersAndLeavesRubyGroupsOut)
{
    const std::string a = Sjis("あ"), i = Sjis("い");
    // A ruby group: FF '0' FF, its count n, then 3 n + 1 more bytes.
    const std::string ruby = std::string("\xFF" "0" "\xFF" "\x02", 4) + Cells(Sjis("ほし")) + "\x01";
    struct Case {
        const char* rule;
        std::string working;
        std::string preview;
    } cases[] = {
        {"characters", Cells(a + i), a + i},
        {"a line break gives FE FE", Cells(a) + std::string("\xFE" "0" "\xFE") + Cells(i), a + "\xFE\xFE" + i},
        {"a ruby group is passed over", Cells(a) + ruby + Cells(i), a + i},
        {"a zero second byte adds the first alone", std::string("A0\0", 3), "A"},
        {"a zero first byte adds nothing", std::string("\0" "0B", 3), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PagePreview(c.working), c.preview) << c.rule;
    // A damaged count must not walk back: the walk ends.
    EXPECT_LE(PagePreview(std::string("\xFF" "0" "\xFF" "\x80", 4) + Cells(a)).size(), 4u);

    std::string many;
    // 600 cells of a 2-byte character would give 1200 preview bytes, so the preview is cut to
    // kPreviewLimit.
    for (int n = 0; n < 600; ++n) many += Cells(a);
    EXPECT_EQ(PagePreview(many).size(), kPreviewLimit);
}

TEST(SaveImage, ChoicePreviewQuotesEachItemWithoutItsControlBytes)
{
    const std::string heading = Sjis("《選択肢》"), open = Sjis("「"), close = Sjis("」");
    // With no items, the preview is the heading followed by FE FE.
    EXPECT_EQ(ChoicePreview({}), heading + "\xFE\xFE");
    EXPECT_EQ(ChoicePreview({Sjis("北"), Sjis("南")}), heading + open + Sjis("北") + close + open + Sjis("南") + close +
                                                          "\xFE\xFE");
    // Every item line ends with FE: it goes, and in a pair whose second
    // byte is FE the byte before it goes too.
    EXPECT_EQ(ChoicePreview({Sjis("北") + "\xFE"}), heading + open + Sjis("北") + close + "\xFE\xFE");
    EXPECT_EQ(ChoicePreview({"x\xFE"}), heading + open + close + "\xFE\xFE");
    // 400 items would overrun the limit, so the choice preview is cut to kPreviewLimit as well.
    EXPECT_EQ(ChoicePreview(std::vector<std::string>(400, Sjis("長い"))).size(), kPreviewLimit);
}

TEST(SaveImage, TheSlotScreenShowsThePreviewWithoutItsControlCells)
{
    // The FE FE pair at the end is left out, and only "ab" remains.
    EXPECT_EQ(PreviewForSlot("ab\xFE\xFE"), "ab");
    EXPECT_EQ(PreviewForSlot("ab\xFE" "cd"), "ab" "d") << "the cell c.. is walked as (FE, c)";
    EXPECT_EQ(PreviewForSlot("abc"), "abc");
}
