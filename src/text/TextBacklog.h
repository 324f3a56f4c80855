#pragma once
// The message history: the last 50 finished pages with the voice played on
// each, and the position of the page being browsed.

#include <cstdint>
#include <string>
#include <vector>

class TextBacklog {
public:
    static constexpr size_t kCapacity = 50;

    // 1 when the page was added: not while browsing, not an empty page, not
    // twice for one page. The oldest page goes when 50 are held.
    int AddPage(const std::string& text, int32_t height);
    // Once per page, not while browsing.
    void AddVoice(int32_t voice, int32_t speaker);
    // Empties the four lists; browse index -1, both flags 0.
    void Clear();
    // Drops the oldest pages (with their voices) beyond the 50 newest, as
    // a record from elsewhere may hold more.
    void KeepNewest();

    // The entry k pages back from the newest (0 the newest); k at or beyond
    // the count gives the oldest; an empty list or k = -1 gives none (an
    // empty text, voice and speaker -1).
    std::string GetPageText(int32_t k) const;
    int32_t GetPageVoice(int32_t k) const;
    int32_t GetPageSpeaker(int32_t k) const;

    std::vector<std::string> pageTexts;
    std::vector<int32_t> voices;
    std::vector<int32_t> speakers;
    std::vector<int32_t> pageHeights;
    // -1: not browsing.
    int32_t browseIndex = -1;
    int32_t pageAdded = 0;
    int32_t voiceAdded = 0;
};
