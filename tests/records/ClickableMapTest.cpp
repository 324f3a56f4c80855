// Clickable maps: the entry reader over whole, cut and hostile entries, the
// key-picture hit test, the closing step of a page and the stored record.

#include <gtest/gtest.h>

#include "records/GGClickableMap.h"
#include "support/ClickMapWriter.h"

namespace {

using support::ButtonSpec;
using support::ClickMapSpec;

// This copies every byte into a fresh GrowBuffer, the form Load reads; the size is narrowed to
// int32_t.
GrowBuffer Buffer(const support::Bytes& bytes)
{
    GrowBuffer b(256);
    b.Append(bytes.data(), static_cast<int32_t>(bytes.size()));
    return b;
}

ClickMapSpec TwoButtons()
{
    ClickMapSpec spec;
    spec.ownLayer = 4;
    spec.extraLayers = {7, 8};
    spec.unusedList2 = {1};
    spec.unusedList3 = {2, 3};
    ButtonSpec a;
    a.layer = 5;
    a.rect = {10, 20, 110, 60};
    // Pairs are {image, key}: slot 1 is read back as kButtonNormal, giving images {1, 3} and keys
    // {0, 1}, and slot 3 as kButtonAuto.
    a.entries[0] = {{2, 0}};
    a.entries[1] = {{1, 0}, {3, 1}};
    a.entries[3] = {{4, 2}};
    a.value = 11;
    a.scriptId = 30;
    a.hoverSound = 6;
    a.autoCondition = 2;
    ButtonSpec b;
    b.layer = 6;
    b.rect = {10, 70, 110, 110};
    b.value = 12;
    b.snapshot = 1;
    b.disabledWhileChoice = 1;
    // A button that starts selected is loaded in kButtonFixed, and its index becomes the map's
    // fixedButton.
    b.startSelected = 1;
    spec.buttons = {a, b};
    spec.tail = {9};
    spec.windowRect = {0, 500, 1024, 768};
    spec.cancelValue = 3;
    spec.pageUpValue = 4;
    spec.pageDownValue = 5;
    spec.hitPictureEntry = 2;
    return spec;
}

TEST(ClickableMap, AnEntryFillsTheMapAndItsButtons)
{
    GGClickableMap map;
    map.Load(Buffer(support::ClickMapEntry(TwoButtons())));
    EXPECT_EQ(map.ownLayer, 4);
    EXPECT_EQ(map.extraLayers, (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(map.unusedList3, (std::vector<int32_t>{2, 3}));
    ASSERT_EQ(map.buttons.size(), 2u);
    const BottonGG& a = map.buttons[0];
    EXPECT_EQ(a.layer, 5);
    EXPECT_EQ(a.rect, (plat::Rect{10, 20, 110, 60}));
    EXPECT_EQ(a.Entries(kButtonNormal).images, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(a.Entries(kButtonNormal).keys, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(a.Entries(kButtonAuto).images, std::vector<int32_t>{4});
    EXPECT_EQ(a.value, 11);
    EXPECT_EQ(a.scriptId, 30);
    EXPECT_EQ(a.hoverSound, 6);
    EXPECT_EQ(a.autoCondition, 2);
    EXPECT_EQ(a.state, kButtonNormal);
    EXPECT_EQ(a.index, 0);
    const BottonGG& b = map.buttons[1];
    EXPECT_EQ(b.snapshot, 1);
    EXPECT_EQ(b.disabledWhileChoice, 1);
    EXPECT_EQ(b.state, kButtonFixed) << "a button that starts selected";
    EXPECT_EQ(map.fixedButton, 1);
    // The update region is built from the button rectangles: (50, 30) lies in the first one's
    // rectangle and (50, 80) in the second's.
    EXPECT_EQ(map.updateRegion.HitTest(50, 30), 0);
    EXPECT_EQ(map.updateRegion.HitTest(50, 80), 1);
    EXPECT_EQ(map.tailList, std::vector<int32_t>{9});
    EXPECT_EQ(map.windowRect, (plat::Rect{0, 500, 1024, 768}));
    EXPECT_EQ(map.cancelValue, 3);
    EXPECT_EQ(map.pageUpValue, 4);
    EXPECT_EQ(map.pageDownValue, 5);
    EXPECT_EQ(map.hitPictureEntry, 2);
}

TEST(ClickableMap, CutAndHostileEntriesReadOnlyWhatIsThere)
{
    // The tail is ten 4-byte words: the tail list's count and one value, four for the window
    // rectangle and four single values, so cutting 4 * (2 + 4 + 4) = 40 bytes removes exactly it.
    support::Bytes whole = support::ClickMapEntry(TwoButtons());
    // Cut after the buttons: the tail keeps its defaults.
    const size_t buttonsEnd = whole.size() - 4 * (2 + 4 + 4);
    GGClickableMap cut;
    cut.Load(Buffer(support::Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(buttonsEnd))));
    EXPECT_EQ(cut.buttons.size(), 2u);
    EXPECT_TRUE(cut.tailList.empty());
    EXPECT_EQ(cut.cancelValue, -1);
    EXPECT_EQ(cut.hitPictureEntry, -1);

    // Cut inside the second pair of the first button's normal entries: the
    // pair without its key is not taken, and the rest keeps its defaults.
    GGClickableMap mid;
    // This keeps 22 whole 4-byte words and 2 bytes of the 23rd, leaving the first button's second
    // normal pair without its key.
    mid.Load(Buffer(support::Bytes(whole.begin(), whole.begin() + 4 * 22 + 2)));
    ASSERT_EQ(mid.buttons.size(), 1u);
    EXPECT_EQ(mid.buttons[0].Entries(kButtonNormal).Count(), 1u);
    EXPECT_EQ(mid.buttons[0].value, -1);

    // Counts far beyond the entry stop where the entry ends.
    GGClickableMap hostile;
    // The extra-layer count claims 0x7FFFFFFF but only two words follow, so the reader must take
    // those two and stop instead of reserving the count.
    hostile.Load(Buffer(support::Ints({1, 0x7FFFFFFF, 1, 2})));
    EXPECT_EQ(hostile.extraLayers, (std::vector<int32_t>{1, 2}));
    GGClickableMap many;
    // This holds the own layer, three empty lists and a huge button count; only one button's layer
    // is present, so exactly one button with layer 5 results.
    many.Load(Buffer(support::Ints({1, 0, 0, 0, 0x7FFFFFFF, 5})));
    ASSERT_EQ(many.buttons.size(), 1u);
    EXPECT_EQ(many.buttons[0].layer, 5);
    GGClickableMap empty;
    // With no bytes at all, every field keeps its default, such as ownLayer -1.
    empty.Load(GrowBuffer(8));
    EXPECT_TRUE(empty.buttons.empty());
    EXPECT_EQ(empty.ownLayer, -1);
}

TEST(ClickableMap, TheKeyPictureNamesTheButtons)
{
    GGClickableMap map;
    ClickMapSpec spec;
    for (int32_t key : {0, 7, 7}) {
        ButtonSpec b;
        // A button's key is taken from its rectangle's second field, so the keys here are 0, 7 and
        // 7.
        b.rect = {0, key, 0, 0};
        spec.buttons.push_back(b);
    }
    map.Load(Buffer(support::ClickMapEntry(spec)));
    // A 4 x 3 key picture: row 1 holds keys 0, 7, 9, 7.
    map.hitPicture = std::make_unique<KeyPicture>();
    map.hitPicture->width = 4;
    map.hitPicture->height = 3;
    // Keys are row-major, four per row: row 0 is all 7, row 1 is 0 7 9 7 and row 2 all 0.
    const uint8_t keys[12] = {7, 7, 7, 7, 0, 7, 9, 7, 0, 0, 0, 0};
    map.hitPicture->keys.Append(keys, 12);
    EXPECT_EQ(map.HitTest(1, 0, 0), -1) << "the top row never hits";
    EXPECT_EQ(map.HitTest(0, 1, 0), 0) << "key 0 finds the first button whose key is 0";
    EXPECT_EQ(map.HitTest(1, 1, 0), 1);
    EXPECT_EQ(map.HitTest(2, 1, 0), -1) << "no button has key 9";
    EXPECT_EQ(map.HitTest(4, 1, 0), -1) << "beyond the picture's width";
    EXPECT_EQ(map.HitTest(0, 3, 0), -1) << "beyond its height";
    map.buttons[2].mark = 1;
    // With a third argument of 1 only marked buttons count, so key 7 at (1, 1) finds button 2, and
    // unmarked button 0 no longer answers key 0.
    EXPECT_EQ(map.HitTest(1, 1, 1), 2) << "only marked buttons answer";
    EXPECT_EQ(map.HitTest(0, 1, 1), -1);
    map.hitPicture.reset();
    // With the picture gone, every point misses.
    EXPECT_EQ(map.HitTest(1, 1, 0), -1);
}

TEST(ClickableMap, ClosingAPageResetsItsButtons)
{
    GGClickableMap map;
    map.Load(Buffer(support::ClickMapEntry(TwoButtons())));
    // State as a page leaves it: both marked, one hovered, nothing fixed, a transition running and
    // a key picture held.
    map.buttons[0].mark = map.buttons[1].mark = 1;
    map.buttons[0].state = kButtonHover;
    map.buttons[1].state = kButtonNormal;
    map.fixedButton = -1;
    map.hoverIndex = 0;
    map.transition = 5;
    map.hitPicture = std::make_unique<KeyPicture>();
    // ClosePage clears marks, puts a hovered button back to normal, makes the start-selected
    // button fixed again and drops the key picture, hover index and transition.
    map.ClosePage();
    EXPECT_EQ(map.buttons[0].mark + map.buttons[1].mark, 0);
    EXPECT_EQ(map.buttons[0].state, kButtonNormal);
    EXPECT_EQ(map.buttons[1].state, kButtonFixed);
    EXPECT_EQ(map.fixedButton, 1);
    EXPECT_EQ(map.hitPicture, nullptr);
    EXPECT_EQ(map.hoverIndex, -1);
    EXPECT_EQ(map.transition, 0);
}

TEST(ClickableMap, StoredRecordAndButtonCopies)
{
    GGClickableMap map;
    map.resultVariable = 42;
    map.pageIndex = 3;
    // Store writes resultVariable and pageIndex into buffer; LoadRecord takes raw bytes and
    // Restore applies them.
    map.Store();
    GGClickableMap other;
    other.LoadRecord(map.buffer.data, map.buffer.size);
    other.Restore();
    EXPECT_EQ(other.resultVariable, 42);
    EXPECT_EQ(other.pageIndex, 3);
    GGClickableMap shortRecord;
    // Six bytes hold resultVariable but not pageIndex, which keeps its default of -1.
    shortRecord.LoadRecord(map.buffer.data, 6);
    shortRecord.Restore();
    EXPECT_EQ(shortRecord.resultVariable, 42);
    EXPECT_EQ(shortRecord.pageIndex, -1) << "a field the record does not hold keeps its value";

    BottonGG b;
    b.layer = 3;
    b.Entries(kButtonHover).images = {1};
    b.spare = 9;
    b.mark = 1;
    const uint8_t scratch[3] = {1, 2, 3};
    b.bytes.Append(scratch, 3);
    BottonGG c;
    // CopyFrom carries layer, entries, mark and the byte buffer, but the spare word stays 0 in the
    // copy.
    c.CopyFrom(b);
    EXPECT_EQ(c.layer, 3);
    EXPECT_EQ(c.Entries(kButtonHover).images, std::vector<int32_t>{1});
    EXPECT_EQ(c.mark, 1);
    EXPECT_EQ(c.spare, 0) << "the spare word is not copied";
    ASSERT_EQ(c.bytes.size, 3);
    EXPECT_EQ(c.bytes.data[2], 3);
}

} // namespace
