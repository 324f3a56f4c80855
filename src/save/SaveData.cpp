/*
 * Empties a slot page's per-slot lists and counts, marking no newest slot with -1.
 */
#include "save/SaveData.h"

void SlotPage::Clear()
{
    paths.clear();
    states.clear();
    titles.clear();
    statusLines.clear();
    previews.clear();
    slotNumbers.clear();
    filesFound = 0;
    usableSlots = 0;
    newestSlot = -1;
}

void ParseSlotPageLayout(SlotPage&, std::string_view) {}
