/*
 * Keeps the history as parallel lists: pages with their heights, and voices with their speakers.
 * Each pair is appended together and capped at 50 by dropping the oldest. Adding is refused while
 * browsing, and the two flags block a second add until they are reset. Readers count back from the
 * newest entry.
 */
#include "text/TextBacklog.h"

#include <cstddef>

namespace {

// Index of the entry k pages back in a list of n, or -1 for none.
int64_t EntryIndex(int32_t k, size_t n)
{
    if (n == 0 || k < 0) return -1;
    // Example with 5 entries: k 0 gives index 4, k 2 gives 2, k 7 is clamped to the oldest at 0,
    // and k -1 gives -1.
    if (static_cast<size_t>(k) >= n) return 0;
    return static_cast<int64_t>(n) - k - 1;
}

// Appends to two lists kept side by side; when the first is full, the
// oldest entry of each goes first.
template <typename A, typename B>
void AppendBounded(std::vector<A>& first, std::vector<B>& second, const A& a, const B& b, size_t capacity)
{
    if (first.size() >= capacity) {
        first.erase(first.begin());
        // The guard covers a second list that is already shorter than the first. Only the first
        // list's size decides when to drop.
        if (!second.empty()) second.erase(second.begin());
    }
    first.push_back(a);
    second.push_back(b);
}

} // namespace

int TextBacklog::AddPage(const std::string& text, int32_t height)
{
    if (browseIndex != -1 || text.empty() || pageAdded == 1) return 0;
    AppendBounded(pageTexts, pageHeights, text, height, kCapacity);
    pageAdded = 1;
    return 1;
}

void TextBacklog::AddVoice(int32_t voice, int32_t speaker)
{
    if (browseIndex != -1 || voiceAdded != 0) return;
    AppendBounded(voices, speakers, voice, speaker, kCapacity);
    voiceAdded = 1;
}

void TextBacklog::Clear()
{
    pageTexts.clear();
    pageHeights.clear();
    voices.clear();
    speakers.clear();
    browseIndex = -1;
    pageAdded = 0;
    voiceAdded = 0;
}

void TextBacklog::KeepNewest()
{
    const auto keep = [](auto& list) {
        // Each list is trimmed on its own and keeps its last 50 entries.
        if (list.size() > kCapacity) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kCapacity));
    };
    keep(pageTexts);
    keep(pageHeights);
    keep(voices);
    keep(speakers);
}

std::string TextBacklog::GetPageText(int32_t k) const
{
    const int64_t i = EntryIndex(k, pageTexts.size());
    return i < 0 ? std::string() : pageTexts[static_cast<size_t>(i)];
}

int32_t TextBacklog::GetPageVoice(int32_t k) const
{
    const int64_t i = EntryIndex(k, voices.size());
    return i < 0 ? -1 : voices[static_cast<size_t>(i)];
}

int32_t TextBacklog::GetPageSpeaker(int32_t k) const
{
    const int64_t i = EntryIndex(k, speakers.size());
    return i < 0 ? -1 : speakers[static_cast<size_t>(i)];
}
