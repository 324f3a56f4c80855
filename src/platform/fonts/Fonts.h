#pragma once
// The fonts of the system: the families that can show Japanese text.

#include <functional>
#include <string>
#include <vector>

namespace plat::fonts {

// Family names (UTF-8) of the installed fonts that cover Japanese, sorted,
// without repeats.
std::vector<std::string> ListJapaneseFamilies();

// Tests install a fixed list; nullptr puts the system's back.
using FamilyLister = std::function<std::vector<std::string>()>;
void InstallFamilyLister(FamilyLister lister);

} // namespace plat::fonts
