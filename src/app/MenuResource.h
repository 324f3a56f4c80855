#pragma once
// Reads our menu resource text:
//   POPUP "<text>" [RIGHT]     opens a popup
//   ITEM <id> "<text>"         a command item (id decimal or 0x hex)
//   END                        closes the popup
// Returns false on a malformed text.

#include <string_view>
#include <vector>

#include "platform/window/Window.h"

bool ParseMenuResource(std::string_view text, std::vector<plat::MenuItemSpec>& out);
