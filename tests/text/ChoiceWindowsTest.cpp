// The choice windows: items from text lines, the popup's box measure, the
// copies of a suspended choice and the stored records.

#include <gtest/gtest.h>

#include <string>

#include "platform/sys/Cp932.h"
#include "text/ChoiceWindows.h"

namespace {

// The byte that ends each line of an item's text; an item of two lines holds two of them, so
// expected item strings are built by appending it after every line.
const std::string kEnd = "\xFE";

// Builds a script text line as the choice windows receive it: an 'S' command byte, then each text
// byte XOR-ed with the key, with a length that counts the command byte. For "ab" and key 0x33,
// data holds 'S', 'a'^0x33, 'b'^0x33 and length is 3.
ScriptLine TextLine(const std::string& text, uint8_t key = 0x33)
{
    ScriptLine line;
    line.data[0] = 'S';
    // Text starts at index 1 because data[0] holds the command byte.
    for (size_t i = 0; i < text.size(); ++i) line.data[1 + i] = static_cast<uint8_t>(text[i]) ^ key;
    line.length = static_cast<int32_t>(text.size() + 1);
    line.key = key;
    return line;
}

// Texts are written in UTF-8 and converted, because items hold CP932 bytes.
std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

// A text line makes a new item only while newItemPending is set, and that item's value is
// pendingValue at that moment; otherwise the line joins the last item.
TEST(ChoiceItems, ValueCommandsAndTextLinesMakeItems)
{
    CSelectWin w;
    const char* texts[] = {"はい", "いいえ", "たぶん"};
    for (int32_t i = 0; i < 3; ++i) {
        // Values 10, 20 and 30 must come back in the same order in values.
        w.pendingValue = 10 * (i + 1);
        w.newItemPending = 1;
        w.AddItemFromLine(TextLine(Sjis(texts[i])));
    }
    ASSERT_EQ(w.items.size(), 3u);
    EXPECT_EQ(w.items[1], Sjis("いいえ") + kEnd);
    EXPECT_EQ(w.values, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(w.continuation, 0);

    // A line without a value command before it continues the last item.
    w.AddItemFromLine(TextLine(Sjis("です")));
    // The continued item keeps its own end byte and gains the new line plus another end byte, so
    // it now holds two lines while the value count stays at three.
    EXPECT_EQ(w.items[2], Sjis("たぶん") + kEnd + Sjis("です") + kEnd);
    EXPECT_EQ(w.values.size(), 3u);
    // continuation is what ComputeBoxSize later reads to add a line to the box height, as the
    // popup test below shows.
    EXPECT_EQ(w.continuation, 1);

    // Command lines are no items; a pair whose first byte is zero adds
    // nothing, a pair whose second byte is zero adds one byte.
    ScriptLine command;
    command.data[0] = 'M';
    command.length = 5;
    w.AddItemFromLine(command);
    EXPECT_EQ(w.items.size(), 3u);
    // The flag has to be set again because the earlier text lines used it up; the 'です' line joined
    // the previous item instead of opening one.
    w.newItemPending = 1;
    // The text bytes 00 01 'A' 00 form the pairs (00, 01) and ('A', 00): the first adds nothing
    // and the second adds only 'A', so the fourth item is "A" plus the end byte.
    w.AddItemFromLine(TextLine(std::string("\0\x01" "A\0", 4)));
    EXPECT_EQ(w.items[3], "A" + kEnd);

    // Before any item there is nothing to continue.
    CSelectWin fresh;
    // With no item and no pending flag, the line is dropped rather than opening an item.
    fresh.AddItemFromLine(TextLine(Sjis("あ")));
    EXPECT_TRUE(fresh.items.empty());
}

// Reset clears the per-choice state (items, values, cancel value, shown, hover, spacing) and asks
// for a redraw, but keeps the fields that say where the result goes and how large the window is.
TEST(ChoiceItems, ResetKeepsTheResultVariableModeAndSize)
{
    CSelectWin w;
    w.items = {"a"};
    w.values = {1};
    w.resultVariable = 7;
    w.resultMode = 2;
    w.sizeValue = 30;
    w.cancelValue = 4;
    w.shown = 1;
    w.hovered = 0;
    w.redraw = 0;
    w.itemSpacing = 40;
    // Every field is given a non-default value first, so each expectation below shows whether
    // Reset cleared it or kept it.
    w.Reset();
    EXPECT_TRUE(w.items.empty() && w.values.empty());
    EXPECT_EQ(w.cancelValue, -1);
    EXPECT_EQ(w.shown, 0);
    EXPECT_EQ(w.hovered, -1);
    EXPECT_EQ(w.redraw, 1);
    EXPECT_EQ(w.itemSpacing, 0);
    EXPECT_EQ(w.resultVariable, 7);
    EXPECT_EQ(w.resultMode, 2);
    EXPECT_EQ(w.sizeValue, 30);
}

// ComputeBoxSize takes the cell width 23 and line height 24. It returns the item count (2) on the
// first call. Width comes from the widest first line: three characters in item one against one in
// item two, so the five-character second line of item two never counts. The text origin is the box
// corner plus the margin: 100 + 2 and 50 + 2.
TEST(ChoiceItems, ThePopupBoxIsMeasuredOnce)
{
    PopupWindow p;
    p.items = {Sjis("あいう") + kEnd, Sjis("あ") + kEnd + Sjis("いいいいい") + kEnd};
    p.margin = 2;
    p.boxX = 100;
    p.boxY = 50;
    EXPECT_EQ(p.ComputeBoxSize(23, 24), 2) << "an item counts its first line";
    EXPECT_EQ(p.boxWidth, 3 * 23 + 23 + 5 * 2) << "the widest first line";
    EXPECT_EQ(p.boxHeight, 2 * 24 + 2);
    EXPECT_EQ(p.textX, 102);
    EXPECT_EQ(p.textY, 52);
    // Zeroing the width shows that a second call returns -1 and changes nothing, because the box
    // is measured only once.
    p.boxWidth = 0;
    EXPECT_EQ(p.ComputeBoxSize(23, 24), -1);
    EXPECT_EQ(p.boxWidth, 0) << "measured already: nothing changes";

    PopupWindow continued;
    continued.items = {Sjis("あ") + kEnd + Sjis("い") + kEnd};
    // One item with continuation set is measured as two lines high: 2 × 24 with the default
    // margin.
    continued.continuation = 1;
    continued.ComputeBoxSize(23, 24);
    EXPECT_EQ(continued.boxHeight, 2 * 24) << "a continuation grows the box by a line";
}

// Store writes items, values and the choice fields into buffer; LoadRecord hands those bytes to
// another window and Restore reads them back.
TEST(ChoiceRecords, ItemsAndFieldsComeBackAndShortRecordsRestoreWhatFits)
{
    SelectpopWindow w;
    // The second text has a zero byte inside, so it comes back as "c" without its tail or its end
    // byte.
    w.items = {"ab" + kEnd, std::string("c\0d", 3) + kEnd};
    w.values = {5, -6};
    w.shown = 1;
    w.resultMode = 1;
    w.resultVariable = 12;
    w.sizeValue = 34;
    w.cancelValue = 2;
    w.continuation = 1;
    w.Store();
    SelectpopWindow back;
    // redraw 0 and a stale item show that Restore replaces the items and asks for a redraw.
    back.redraw = 0;
    back.items = {"old"};
    back.LoadRecord(w.buffer.data, w.buffer.size);
    back.Restore();
    EXPECT_EQ(back.items, (std::vector<std::string>{"ab" + kEnd, "c"})) << "a text ends at its first zero byte";
    EXPECT_EQ(back.values, (std::vector<int32_t>{5, -6}));
    EXPECT_EQ(back.shown, 1);
    EXPECT_EQ(back.resultMode, 1);
    EXPECT_EQ(back.resultVariable, 12);
    EXPECT_EQ(back.sizeValue, 34);
    EXPECT_EQ(back.cancelValue, 2);
    EXPECT_EQ(back.continuation, 1);
    EXPECT_EQ(back.redraw, 1);

    // Cut inside the second text: the first item stands, the second is
    // empty, the counts and fields beyond keep their values.
    CSelectWin cut;
    cut.cancelValue = 77;
    // The length covers the 4-byte item count, the first item's 4-byte length and its 3 bytes, the
    // second item's length, and 2 of its 4 bytes. The second item comes back empty, and values and
    // cancelValue are never reached.
    cut.LoadRecord(w.buffer.data, 4 + 4 + 3 + 4 + 2);
    cut.Restore();
    EXPECT_EQ(cut.items, (std::vector<std::string>{"ab" + kEnd, ""}));
    EXPECT_TRUE(cut.values.empty());
    EXPECT_EQ(cut.cancelValue, 77);

    // A count beyond the record reads no further than the record.
    CSelectWin hostile;
    // A count of 0xFFFFFFFF followed by a single word: with only 8 bytes there is room for at most
    // one item.
    const uint32_t huge[2] = {0xFFFFFFFFu, 1};
    hostile.LoadRecord(reinterpret_cast<const uint8_t*>(huge), 8);
    hostile.Restore();
    EXPECT_LE(hostile.items.size(), 1u);
}

// StoreExtra writes a separate record of geometry fields. Eleven int32 fields give 44 bytes, and
// each field is set to its position (1 to 11), so a restored value shows which slot it came from.
TEST(ChoiceRecords, PopupGeometryHasARecordOfItsOwn)
{
    PopupWindow p;
    int32_t v = 1;
    for (int32_t* f : {&p.boxWidth, &p.boxHeight, &p.textX, &p.textY, &p.boxRight, &p.boxBottom, &p.sizeComputed,
                       &p.boxX, &p.boxY, &p.itemSpacing, &p.autoPosition})
        *f = v++;
    p.StoreExtra();
    EXPECT_EQ(p.buffer.size, 44);
    PopupWindow q;
    q.LoadRecord(p.buffer.data, p.buffer.size);
    q.RestoreExtra();
    // textY is the fourth field, so it comes back as 4; itemSpacing and autoPosition are the tenth
    // and eleventh.
    EXPECT_EQ(q.textY, 4);
    EXPECT_EQ(q.itemSpacing, 10);
    EXPECT_EQ(q.autoPosition, 11);

    // SelectpopWindow's extra record has its own eleven fields, numbered the same way.
    SelectpopWindow s;
    v = 1;
    for (int32_t* f : {&s.originX, &s.originY, &s.textX, &s.textY, &s.firstRight, &s.firstBottom, &s.built, &s.boxX,
                       &s.boxY, &s.itemSpacing, &s.itemCount})
        *f = v++;
    s.StoreExtra();
    SelectpopWindow t;
    t.LoadRecord(s.buffer.data, s.buffer.size);
    t.RestoreExtra();
    EXPECT_EQ(t.firstBottom, 6);
    EXPECT_EQ(t.built, 7);
    EXPECT_EQ(t.itemCount, 11);
}

// For PopupWindow, CopyFrom takes items, values, the result fields and the box geometry, but
// continuation and itemSpacing come back as 0.
TEST(ChoiceCopies, ACopyTakesTheItemsAndGeometryButNotTheObjects)
{
    PopupWindow p;
    p.items = {"x" + kEnd};
    p.values = {3};
    p.resultMode = 1;
    p.cancelValue = 8;
    p.boxX = 40;
    p.textX = 45;
    p.sizeComputed = 1;
    p.autoPosition = 1;
    p.continuation = 1;
    p.itemSpacing = 20;
    PopupWindow backup;
    backup.CopyFrom(p);
    EXPECT_EQ(backup.items, p.items);
    EXPECT_EQ(backup.values, p.values);
    EXPECT_EQ(backup.resultMode, 1);
    EXPECT_EQ(backup.cancelValue, 8);
    EXPECT_EQ(backup.boxX, 40);
    EXPECT_EQ(backup.textX, 45);
    EXPECT_EQ(backup.autoPosition, 1);
    EXPECT_EQ(backup.continuation, 0);
    EXPECT_EQ(backup.itemSpacing, 0);

    SelectpopWindow s;
    s.itemCount = 3;
    s.built = 1;
    s.textY = 90;
    s.pictureId1 = 4;
    SelectpopWindow sb;
    sb.CopyFrom(s);
    EXPECT_EQ(sb.itemCount, 3);
    EXPECT_EQ(sb.textY, 90);
    EXPECT_EQ(sb.pictureId1, 4);
    // SelectpopWindow's copy keeps counts, positions and picture ids but not built.
    EXPECT_EQ(sb.built, 0) << "the built flag goes with the objects";

    // Plain CSelectWin's CopyFrom does carry itemSpacing and continuation, unlike PopupWindow's.
    CSelectWin plain;
    plain.itemSpacing = 6;
    plain.continuation = 1;
    CSelectWin pc;
    pc.CopyFrom(plain);
    EXPECT_EQ(pc.itemSpacing, 6);
    EXPECT_EQ(pc.continuation, 1);
}

} // namespace
