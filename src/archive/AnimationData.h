#pragma once
// A clip table ('p' entry): a program of timed commands with the pictures
// that stand for the clip on its layer, and the interpreter that plays a
// layer's copy of it.
//
// 'p' entry, little-endian 32-bit values: value A, fixed picture, one unused
// value, command count N, N commands of seven values (type, picture or jump,
// a, b, duration, low, range), first and second variant picture. A value
// past the end of the entry keeps its default.
//
// Command types: 1 show the picture for duration ms (-9999: for ever),
// 2 repeat (jump back while its counter lasts, unrolled when the clip is
// built), 3 wait a random time (lowest a, range b) showing nothing new,
// 4 jump, 5 skip, 6 wait duration ms, 9 show for a random time (lowest low,
// range range), 10 stay. Any other type is passed like a skip.

#include <cstddef>
#include <cstdint>
#include <vector>

class AnimationDataFrame {
public:
    virtual ~AnimationDataFrame() = default;
    virtual void Assign(const AnimationDataFrame& other) { *this = other; }
    bool operator==(const AnimationDataFrame& other) const
    {
        return type == other.type && pictureOrJump == other.pictureOrJump && a == other.a && b == other.b &&
               duration == other.duration && low == other.low && range == other.range && drawn == other.drawn;
    }

    int32_t type = -1;
    int32_t pictureOrJump = -1;
    int32_t a = 0;
    int32_t b = 0;
    int32_t duration = -1;
    int32_t low = -1;
    int32_t range = -1;
    int32_t drawn = 0;
};

class AnimationData {
public:
    virtual ~AnimationData() = default;
    virtual void Assign(const AnimationData& other) { *this = other; }

    int32_t valueA = -1;
    int32_t fixedPicture = -1;
    std::vector<AnimationDataFrame> commands;
    int32_t firstVariantPicture = -1;
    int32_t secondVariantPicture = -1;
};

// The playback state of a layer's clip: its own built copy of the program.
struct LayerClipPlayer {
    std::vector<AnimationDataFrame> commands;
    std::vector<int32_t> distinctPictures;
    int32_t index = 0;
    int32_t elapsed = -1;  // -1 right after a command was left
    int32_t shownPicture = -1;
    int32_t changed = -1;  // 1 when the picture to show changed in the last call
    int32_t firstVariantPicture = -1, secondVariantPicture = -1;
    int32_t shownOffsetX = 0, shownOffsetY = 0;
    int32_t fixedPicture = -1;
    AnimationDataFrame current;
};

// Command types.
enum : int32_t {
    kClipShow = 1,
    kClipRepeat = 2,
    kClipRandomWait = 3,
    kClipJump = 4,
    kClipSkip = 5,
    kClipWait = 6,
    kClipRandomShow = 9,
    kClipStay = 10,
};
inline constexpr int32_t kClipStayDuration = -9999;
// A built program never grows past this many commands, however the repeat
// counters of its table multiply.
inline constexpr size_t kMaxBuiltClipCommands = 65536;

// Reads a 'p' entry into data; the commands are appended.
void ParseAnimationData(AnimationData& data, const uint8_t* bytes, size_t size);

// A random duration from a lowest value and a range: r = Next(range) mod
// range, then low + r when r < low, else r. A range at or below 0 gives low.
template <class Generator>
int32_t DrawRandomDuration(int32_t low, int32_t range, Generator& generator)
{
    if (range <= 0) return low;
    const uint32_t r = generator.Next(static_cast<uint32_t>(range)) % static_cast<uint32_t>(range);
    if (static_cast<int64_t>(r) < low) return static_cast<int32_t>(static_cast<uint32_t>(low) + r);
    return static_cast<int32_t>(r);
}

// Collects the clip's distinct picture ids above 0: every command's picture
// or jump, then the fixed and the two variant pictures.
void BuildAnimationFrameList(LayerClipPlayer& player);

// Builds the player's program from a clip table with the key point (dx, dy)
// of the layer's current key: pictures are offset by it, repeats unrolled on
// a copy of the table (so that the table plays the same on every build),
// random waits drawn.
template <class Generator>
void BuildAnimationFrames(LayerClipPlayer& player, const AnimationData& table, int32_t dx, int32_t dy,
                          Generator& generator)
{
    player.commands.clear();
    player.distinctPictures.clear();
    player.index = player.elapsed = player.shownPicture = player.changed = 0;
    player.shownOffsetX = player.shownOffsetY = 0;

    auto add = [](int32_t v, int32_t d) { return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(d)); };
    std::vector<AnimationDataFrame> counters = table.commands;
    std::vector<AnimationDataFrame> built;
    const int64_t count = static_cast<int64_t>(counters.size());
    for (int64_t i = 0; i >= 0 && i < count && built.size() < kMaxBuiltClipCommands; ++i) {
        AnimationDataFrame f = counters[static_cast<size_t>(i)];
        switch (f.type) {
        case kClipShow:
            f.a = add(f.a, dx);
            f.b = add(f.b, dy);
            if (f.duration == kClipStayDuration) f.type = kClipStay;
            break;
        case kClipRepeat:
            if (f.duration > 0) {
                --f.duration;
                counters[static_cast<size_t>(i)] = f;
                i += f.pictureOrJump;
            }
            break;
        case kClipRandomWait:
            f.duration = DrawRandomDuration(f.a, f.b, generator);
            break;
        case kClipRandomShow:
            f.a = add(f.a, dx);
            f.b = add(f.b, dy);
            break;
        default:
            break;
        }
        built.push_back(f);
    }

    player.index = 0;
    player.elapsed = 0;
    player.shownPicture = -1;
    player.changed = 1;
    player.commands = std::move(built);
    player.shownOffsetX = dx;
    player.shownOffsetY = dy;
    player.firstVariantPicture = table.firstVariantPicture;
    player.secondVariantPicture = table.secondVariantPicture;
    player.fixedPicture = table.fixedPicture;
    BuildAnimationFrameList(player);
}

// Runs the player's program for dt milliseconds and returns the command to
// show; the empty command means nothing is to change. Commands that take no
// time are passed within one call, and a call goes round the program at most
// once; so does a call that has passed twice as many such steps as the
// program has commands, which ends as the second time round would.
template <class Generator>
AnimationDataFrame AdvanceAnimation(LayerClipPlayer& player, int32_t dt, Generator& generator)
{
    std::vector<AnimationDataFrame>& list = player.commands;
    const int64_t count = static_cast<int64_t>(list.size());
    if (count == 0) return AnimationDataFrame{};
    auto inside = [&](int64_t i) { return i >= 0 && i < count; };
    if (!inside(player.index)) player.index = 0;

    player.current = list[static_cast<size_t>(player.index)];
    if (player.changed == 1) {
        player.shownPicture = player.current.pictureOrJump;
        player.shownOffsetX = player.current.a;
        player.shownOffsetY = player.current.b;
    }
    player.elapsed = static_cast<int32_t>(static_cast<uint32_t>(player.elapsed) + static_cast<uint32_t>(dt));
    player.changed = 0;
    bool wrapped = false;
    const int64_t stepLimit = 2 * count + 2;

    for (int64_t steps = 0;; ++steps) {
        AnimationDataFrame& cur = player.current;
        const auto next = [&] { player.index = static_cast<int32_t>(static_cast<uint32_t>(player.index) + 1); };
        const auto writeBack = [&] { list[static_cast<size_t>(player.index)] = cur; };
        switch (cur.type) {
        case kClipShow:
            player.changed = 1;
            if (cur.duration > player.elapsed) return cur;
            next();
            player.elapsed = -1;
            break;
        case kClipJump:
            player.index = static_cast<int32_t>(static_cast<uint32_t>(player.index) +
                                                static_cast<uint32_t>(cur.pictureOrJump));
            break;
        case kClipRandomWait:
            if (cur.drawn == 0) {
                cur.duration = DrawRandomDuration(cur.a, cur.b, generator);
                cur.drawn = 1;
                writeBack();
            }
            if (cur.duration > player.elapsed) {
                cur = AnimationDataFrame{};
                return cur;
            }
            cur.drawn = 0;
            writeBack();
            next();
            player.elapsed = -1;
            player.shownPicture = -1;
            break;
        case kClipRandomShow:
            if (cur.drawn == 0) {
                cur.duration = DrawRandomDuration(cur.low, cur.range, generator);
                cur.drawn = 1;
                writeBack();
                player.changed = 1;
            }
            if (cur.duration > player.elapsed) return cur;
            cur.drawn = 0;
            writeBack();
            next();
            player.elapsed = -1;
            player.changed = 1;
            break;
        case kClipWait:
            if (cur.duration > player.elapsed) {
                cur = AnimationDataFrame{};
                return cur;
            }
            next();
            player.elapsed = -1;
            player.shownPicture = -1;
            break;
        case kClipStay:
            player.changed = 1;
            player.elapsed = -1;
            return cur;
        default:  // repeat, skip and any unknown type
            next();
            break;
        }

        if (inside(player.index) && steps < stepLimit) {
            cur = list[static_cast<size_t>(player.index)];
            continue;
        }
        player.changed = 1;
        player.index = 0;
        if (wrapped || steps >= stepLimit) return cur;
        wrapped = true;
        cur = list[0];
    }
}
