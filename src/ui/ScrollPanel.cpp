#include "ui/ScrollPanel.h"

#include "common/NumberStrings.h"

void ScrollPanel::ParseGeometry(std::string_view text)
{
    for (size_t i = 0; i < 5 && 2 * i + 1 < text.size(); ++i)
        layout[i] = DecodeSignedLayoutNumber(static_cast<uint8_t>(text[2 * i]),
                                             static_cast<uint8_t>(text[2 * i + 1]));
}
