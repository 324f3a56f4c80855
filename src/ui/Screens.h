#pragma once
// The dialogs of the message subsystem. Stand-ins until they land.

#include <cstdint>
#include <utility>
#include <vector>


class CDraw;
class CTextWin;
class D3DScene;
class LZW;
class Sound;

class TabDialog {
public:
    int32_t dialogSettings[2] = {0, 1};
};
class CValueDialog {};
class helpkey {};
