#pragma once
// What a playing filter graph offers to the main window when it posts its
// notification (WM_APP + 1, the player object in lParam).

#include <cstdint>

inline constexpr uint32_t kGraphNotifyMessage = 0x8001;
inline constexpr int32_t kGraphEventComplete = 1;

class GraphEventSource {
public:
    virtual ~GraphEventSource() = default;
    // Takes the next pending event without waiting; false when none.
    virtual bool TakeEvent(int32_t& code) = 0;
    // The player's loop flag.
    virtual bool Loops() const = 0;
    // Positions the player to 0 (the stop position unchanged) and runs it.
    virtual void RewindAndRun() = 0;
};
