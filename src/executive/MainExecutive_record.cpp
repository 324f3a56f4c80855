// The executive's stored record: Store and Restore.

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "executive/MainExecutive.h"

namespace {

// Formats local time as year, then month/day hour:minute, with every field after the year
// zero-padded to two digits. If localtime_r fails, the zeroed tm gives "1900,01/00 00:00".
std::string StoreDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) local = std::tm{};
    char text[64];
    std::snprintf(text, sizeof text, "%d,%02d/%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min);
    return text;
}

} // namespace

// Copies the executive's current state into a record. Restore also calls this to fill the record
// before reading into it.
ExecutiveRecord MainExecutive::CaptureRecord() const
{
    ExecutiveRecord r;
    r.date = StoreDate();
    r.currentLine = position.currentLine;
    r.pendingLine = position.pendingLine;
    r.callStack.assign(position.callStack.begin(), position.callStack.end());
    r.blockDepth = position.blockDepth;
    r.gameVariables.assign(scriptVariables.gameVariables.begin(), scriptVariables.gameVariables.end());
    r.localCount = scriptVariables.localVariableCount;
    r.locals = scriptVariables.localVariables;

    // Ids 1 to N - 1 in the array field, id N at the end.
    const int32_t count = static_cast<int32_t>(scriptVariables.arrays.size());
    auto arrayOf = [this](int32_t id) {
        auto it = scriptVariables.arrays.find(id);
        // An id with no entry, or with a null pointer, is captured as an empty map, so every id
        // still takes its place. For example, count 3 puts ids 1 and 2 in arrays and id 3 in
        // lastArray.
        return it != scriptVariables.arrays.end() && it->second ? *it->second : VariableMap{};
    };
    for (int32_t id = 1; id < count; ++id) r.arrays.push_back(arrayOf(id));
    if (count >= 1) r.lastArray = arrayOf(count);

    r.trackedObjectsActive = motions.trackedObjectsActive;
    r.engineMode = engineMode;
    r.scriptNumber = position.scriptNumber;
    r.choiceOpen = waits.choiceOpen;
    r.lineDone = machine.args.lineDone;
    r.cursorIndex = archive.script.Cursor();
    r.pictures = LoadedPictures();

    r.pageShown = waits.clickableChoiceShown;
    const auto page = std::find_if(clickables.clickablePages.begin(), clickables.clickablePages.end(),
                                   [this](const auto& p) { return p.get() == clickables.currentClickablePage; });
    // The current page is stored as its index in clickablePages, found by pointer. A page that is
    // null or not in the list stores -1 for the entry, the result variable and the marked-only
    // flag.
    if (clickables.currentClickablePage && page != clickables.clickablePages.end()) {
        r.pageEntry = static_cast<int32_t>(page - clickables.clickablePages.begin());
        r.pageResultVariable = clickables.currentClickablePage->resultVariable;
        r.pageMarkedOnly = waits.markedPageChoice;
        // Button marks are kept only for a marked-only choice, in button order, so ApplyRecord can
        // set them back by index.
        if (waits.markedPageChoice == 1) {
            r.buttonMarks.emplace();
            for (const BottonGG& b : clickables.currentClickablePage->buttons)
                r.buttonMarks->push_back(b.mark);
        }
    } else {
        r.pageEntry = r.pageResultVariable = r.pageMarkedOnly = -1;
    }

    const SpritePlacement& p = clickables.clickablePlacement;
    // The placement is flattened to eight values, and ApplyRecord reads them back in this same
    // order.
    r.placement = {p.layer, p.pictureId, p.x, p.y, p.level, p.shown, p.extra, p.changeMode};
    r.textMode = pageText.textMode;
    r.numberSlots = scriptVariables.numberSlots;
    r.timelineId = motions.timelineId;
    return r;
}

void MainExecutive::ApplyRecord(const ExecutiveRecord& r)
{
    position.currentLine = r.currentLine;
    position.pendingLine = r.pendingLine;
    position.callStack.assign(r.callStack.begin(), r.callStack.end());
    position.blockDepth = r.blockDepth;
    for (const auto& [key, value] : r.gameVariables)
        if (key >= 0 && key <= scriptVariables.gameVariableCount) scriptVariables.gameVariables[key] = value;
    scriptVariables.localVariableCount = r.localCount;
    scriptVariables.localVariables = r.locals;

    for (size_t i = 0; i < r.arrays.size(); ++i)
        if (auto* a = FindArray(static_cast<int32_t>(i + 1))) *a = r.arrays[i];
    if (r.lastArray)
        if (auto* a = FindArray(static_cast<int32_t>(scriptVariables.arrays.size()))) *a = *r.lastArray;

    motions.trackedObjectsActive = r.trackedObjectsActive;
    engineMode = r.engineMode;
    // A record taken on the settings screen shows it at once.
    if (engineMode == kModeSystemScreen) PrepareSystemScreen();
    position.scriptNumber = r.scriptNumber;
    waits.choiceOpen = r.choiceOpen;
    machine.args.lineDone = r.lineDone;
    // The save loader loads the script again and moves its cursor here.
    saving.restoredCursorIndex = r.cursorIndex;
    for (const RecordPicture& p : r.pictures)
        if (p.id != -1) ReloadPicture(p);

    clickables.buttonGroup.Clear();
    waits.clickableChoiceShown = r.pageShown;
    // The page is restored only when a choice was shown and the stored entry is within the game's
    // page list. Otherwise currentClickablePage and the marked-only flag stay as they were.
    if (r.pageShown != 0 && r.pageEntry >= 0 &&
        static_cast<size_t>(r.pageEntry) < clickables.clickablePages.size()) {
        GGClickableMap* page = clickables.clickablePages[static_cast<size_t>(r.pageEntry)].get();
        clickables.currentClickablePage = page;
        page->resultVariable = r.pageResultVariable;
        waits.markedPageChoice = r.pageMarkedOnly;
        if (r.pageMarkedOnly == 1 && r.buttonMarks)
            for (size_t i = 0; i < r.buttonMarks->size() && i < page->buttons.size(); ++i)
                page->buttons[i].mark = (*r.buttonMarks)[i];
    }

    SpritePlacement& p = clickables.clickablePlacement;
    p.layer = r.placement[0];
    p.pictureId = r.placement[1];
    p.x = r.placement[2];
    p.y = r.placement[3];
    p.level = r.placement[4];
    p.shown = r.placement[5];
    p.extra = r.placement[6];
    p.changeMode = r.placement[7];
    pageText.textMode = r.textMode;
    scriptVariables.numberSlots = r.numberSlots;
    motions.timelineId = r.timelineId;
}

void MainExecutive::Store()
{
    // The old record is cleared first, so the written record is the only one held.
    ClearRecord();
    WriteExecutiveRecord(*this, CaptureRecord());
}

void MainExecutive::Restore()
{
    // Reading starts from the beginning of the loaded record.
    readOffset = 0;
    // The record starts as a copy of the current state, and the reader then overwrites it from the
    // stored bytes before it is applied.
    ExecutiveRecord record = CaptureRecord();
    ReadExecutiveRecord(*this, record, RecordShapeOfGame());
    ApplyRecord(record);
}
