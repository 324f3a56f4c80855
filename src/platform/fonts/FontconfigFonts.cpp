// Font families through fontconfig. Asking for lang=ja matters: without it
// fontconfig offers faces that lack kana.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <string>

#include "platform/fonts/Fonts.h"

namespace plat::fonts {
namespace {

// The function-local static is built on first use, so a lister installed from any other static's
// initialiser still lands in the same object; an empty function means none is installed.
FamilyLister& Lister()
{
    static FamilyLister lister;
    return lister;
}

std::vector<std::string> SystemFamilies()
{
    std::vector<std::string> out;
    // When fontconfig cannot start, the result is an empty list rather than an error.
    if (!FcInit()) return out;
    FcPattern* pattern = FcPatternCreate();
    FcLangSet* langs = FcLangSetCreate();
    // A pattern with the ja language set makes FcFontList return only fonts whose coverage
    // includes Japanese.
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    // Only the family property is requested, so each entry of the returned set carries just its
    // names.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            // A font may carry several names; the first is its own.
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
                out.emplace_back(reinterpret_cast<const char*>(family));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcLangSetDestroy(langs);
    FcPatternDestroy(pattern);
    // Many faces (weights, styles) share one family, so sorting and then std::unique keeps each
    // name once; for example "B", "A", "B" becomes "A", "B".
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace

std::vector<std::string> ListJapaneseFamilies()
{
    // An installed lister takes precedence over the system, which gives tests a fixed list.
    if (Lister()) return Lister()();
    return SystemFamilies();
}

void InstallFamilyLister(FamilyLister lister) { Lister() = std::move(lister); }

std::string DefaultJapaneseFamily()
{
    std::string out;
    if (!FcInit()) return out;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("ＭＳ ゴシック"));
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    // Configuration and then default substitution complete the pattern the way fontconfig's own
    // matching expects before FcFontMatch, so configured aliases for the requested family take
    // effect.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* found = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch && family)
            out = reinterpret_cast<const char*>(family);
        // FcFontMatch returns a new pattern owned by the caller; it is destroyed only after the
        // family string has been copied into out.
        FcPatternDestroy(found);
    }
    FcLangSetDestroy(langs);
    FcPatternDestroy(pattern);
    return out;
}

} // namespace plat::fonts
