/*
 * Models a Direct3D-style device in software: vertex sizes from FVF bits, zeroed byte blocks,
 * textures that keep a CPU copy of their texels, vertex buffers, system-memory surfaces and the
 * device's state tables. Every texture write, by lock and unlock or by WriteTexels, goes to
 * Upload, then updates the border-opacity and whole-opacity tracking, and finally MarkChanged
 * bumps a generation counter and records the rectangle in a ring. UpdateTo copies one texture into
 * another by hashing 64x16 tiles of the area locked since the last update and sending only the
 * tiles whose hash differs from what was last sent to that destination, identified by serial and
 * generation. The device setters store a value and set a dirty group bit only when it changes;
 * ResetStates restores the defaults and marks everything dirty.
 */
#include "platform/gfx/Device.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "platform/sys/Clock.h"

namespace gfx {

// Bytes per vertex: position 16 (with rhw) or 12, normal 12, diffuse and specular 4 each, and 8
// for each texture coordinate set; for example XYZRHW with DIFFUSE and one set gives 16 + 4 + 8 =
// 28.
uint32_t VertexSize(uint32_t fvf)
{
    uint32_t n = (fvf & FVF_XYZRHW) ? 16 : (fvf & FVF_XYZ) ? 12 : 0;
    if (fvf & FVF_NORMAL) n += 12;
    if (fvf & FVF_DIFFUSE) n += 4;
    if (fvf & FVF_SPECULAR) n += 4;
    n += 8 * ((fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT);
    return n;
}

// A plain Surface cannot be locked; MemorySurface overrides both calls.
HRESULT Surface::LockRect(LockedRect&, const Rect*, uint32_t) { return D3DERR_INVALIDCALL; }
HRESULT Surface::UnlockRect() { return D3DERR_INVALIDCALL; }

// --- ZeroedBytes ----------------------------------------------------------

void ZeroedBytes::Assign(size_t n)
{
    // Any previous block is released first, so Assign also serves as a resize; the new contents
    // are always zero.
    Reset();
    if (n == 0) return;
    // Below this the heap serves as well.
    constexpr size_t kMapFrom = 256 * 1024;
    if (n >= kMapFrom) {
        // Anonymous mappings come zero-filled, as calloc does below; mapped_ records which release
        // Reset must use.
        void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        bytes_ = static_cast<uint8_t*>(p);
        mapped_ = true;
    } else {
        bytes_ = static_cast<uint8_t*>(std::calloc(n, 1));
        if (!bytes_) throw std::bad_alloc();
    }
    size_ = n;
}

void ZeroedBytes::Reset()
{
    // munmap or free is matched to how Assign got the memory; in the empty state bytes_ is null,
    // and free(nullptr) does nothing.
    if (mapped_) munmap(bytes_, size_);
    else std::free(bytes_);
    bytes_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

// --- Texture --------------------------------------------------------------

namespace {
// The counter starts at 0 and is pre-incremented, so the first texture gets serial 1 and 0 names
// no texture; UpdateTo relies on this to mark an unknown destination.
std::atomic<uint64_t> g_textureSerials{0};
}

// Keeping texels in the backend is honoured only for the Managed pool; then no CPU copy is made
// here, and TakeCopy creates one when needed. Otherwise a lockable texture starts with a zeroed
// copy of 4 bytes per texel.
Texture::Texture(const SurfaceDesc& desc, bool backendKeepsTexels)
    : desc_(desc), backendKeepsTexels_(backendKeepsTexels && desc.pool == Pool::Managed), serial_(++g_textureSerials)
{
    desc_.type = ResourceType::Surface;
    if (Lockable() && !backendKeepsTexels_) texels_.Assign(static_cast<size_t>(desc_.width) * desc_.height * 4);
}

void Texture::ReadTexels(uint8_t*) {}

// Creates the CPU copy on demand and does nothing when one exists. The base ReadTexels writes
// nothing, which leaves the zeros.
void Texture::TakeCopy()
{
    if (!texels_.empty()) return;
    texels_.Assign(static_cast<size_t>(desc_.width) * desc_.height * 4);
    // A texture never written holds zeros, as the fresh copy does.
    if (generation_ != 0) ReadTexels(texels_.data());
    CopyTaken();
}

// Reports only an optional copy: one held while the backend also keeps the texels.
bool Texture::HoldsCopies() const { return backendKeepsTexels_ && !texels_.empty(); }

bool Texture::DropCopies()
{
    // While locked, the caller writes through a pointer into the copy, so nothing is freed; the
    // result then says whether no optional copy is held. Otherwise only an optional copy is
    // dropped, and the result is true.
    if (locked_) return !HoldsCopies();
    if (backendKeepsTexels_) texels_.Reset();
    return true;
}

Texture::~Texture() = default;

HRESULT Texture::GetLevelDesc(uint32_t level, SurfaceDesc& out) const
{
    if (level != 0) return D3DERR_INVALIDCALL;
    out = desc_;
    return S_OK;
}

// A null rect means the whole surface. A rect is valid when it lies inside the bounds with left <=
// right and top <= bottom, so empty rects pass; for width 4, {0,0,4,4} passes and {1,0,5,1} fails.
static bool ClipToSize(const Rect* in, uint32_t w, uint32_t h, Rect& out)
{
    out = in ? *in : Rect{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    return out.left >= 0 && out.top >= 0 && out.left <= out.right && out.top <= out.bottom &&
           out.right <= static_cast<int32_t>(w) && out.bottom <= static_cast<int32_t>(h);
}

HRESULT Texture::LockRect(uint32_t level, LockedRect& out, const Rect* rect, uint32_t)
{
    out = LockedRect{};
    // Only level 0 exists, and only one lock may be held at a time.
    if (level != 0 || !Lockable() || locked_) return D3DERR_INVALIDCALL;
    Rect r;
    if (!ClipToSize(rect, desc_.width, desc_.height, r)) return D3DERR_INVALIDCALL;
    // The copy must exist before bits can point into it.
    TakeCopy();
    out.pitch = static_cast<int32_t>(desc_.width * 4);
    // bits points at the rect's top-left within full-width rows, and pitch is the full row; for
    // example width 100, top 2 and left 3 give an offset of (200 + 3) * 4 = 812 bytes.
    out.bits = texels_.data() + (static_cast<size_t>(r.top) * desc_.width + r.left) * 4;
    locked_ = true;
    lockRect_ = r;
    lastUse_ = plat::sys::GetTickCount();
    // dirty_ collects the locked areas for UpdateTo: an empty dirty_ is replaced, and otherwise it
    // grows to the bounding box of both.
    if (dirty_.right <= dirty_.left || dirty_.bottom <= dirty_.top) {
        dirty_ = r;
    } else {
        dirty_ = Rect{std::min(dirty_.left, r.left), std::min(dirty_.top, r.top), std::max(dirty_.right, r.right),
                      std::max(dirty_.bottom, r.bottom)};
    }
    return S_OK;
}

HRESULT Texture::UnlockRect(uint32_t level)
{
    if (level != 0 || !locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    const Rect& r = lockRect_;
    // An empty lock uploads nothing and leaves the generation unchanged.
    if (r.right > r.left && r.bottom > r.top) {
        const uint8_t* rows = texels_.data() + (static_cast<size_t>(r.top) * desc_.width + r.left) * 4;
        Upload(r, rows, static_cast<int32_t>(desc_.width * 4));
        NoteBorder(r, rows, static_cast<int32_t>(desc_.width * 4));
        NoteOpaque(r, rows, static_cast<int32_t>(desc_.width * 4));
        MarkChanged(r);
    }
    return S_OK;
}

HRESULT Texture::WriteTexels(const Rect& r, const uint8_t* rows, int32_t pitch, bool opaque)
{
    Rect c;
    // Refused while locked, so a write cannot change texels the caller is editing through the lock
    // pointer.
    if (!ClipToSize(&r, desc_.width, desc_.height, c) || locked_) return D3DERR_INVALIDCALL;
    const size_t rowBytes = static_cast<size_t>(c.right - c.left) * 4;
    lastUse_ = plat::sys::GetTickCount();
    // The copy is updated only when it exists; without one, only Upload receives the data.
    if (!texels_.empty()) {
        for (int32_t y = c.top; y < c.bottom; ++y)
            std::memcpy(texels_.data() + (static_cast<size_t>(y) * desc_.width + c.left) * 4,
                        rows + static_cast<ptrdiff_t>(y - c.top) * pitch, rowBytes);
    }
    // A zero-area rect still returns S_OK but changes nothing.
    if (rowBytes && c.bottom > c.top) {
        Upload(c, rows, pitch);
        NoteBorder(c, rows, pitch);
        NoteOpaque(c, rows, pitch, opaque);
        MarkChanged(c);
    }
    return S_OK;
}

void Texture::MarkChanged(const Rect& r)
{
    ++generation_;
    // The changes ring is indexed by generation modulo kChangesKept, so each new entry overwrites
    // the one kChangesKept generations older.
    changes_[generation_ % kChangesKept] = r;
}

void Texture::MarkDrawn(const Rect& r)
{
    const int32_t w = static_cast<int32_t>(desc_.width), h = static_cast<int32_t>(desc_.height);
    // Drawing can reach the edge texels unless the rect stays strictly inside, so border knowledge
    // is lost; any non-empty draw also makes opacity unknown.
    if (!r.IsEmpty() && (r.left <= 0 || r.top <= 0 || r.right >= w || r.bottom >= h)) borderKnown_ = false;
    if (!r.IsEmpty()) opaque_ = false;
    MarkChanged(r);
}

void Texture::NoteOpaque(const Rect& r, const uint8_t* rows, int32_t pitch, bool known)
{
    const bool whole = r.left == 0 && r.top == 0 && r.right == static_cast<int32_t>(desc_.width) &&
                       r.bottom == static_cast<int32_t>(desc_.height);
    // Only a write of the whole texture can establish opacity; a partial write can keep opaque_
    // true or clear it, but never set it.
    if (!whole && !opaque_) return;
    if (known) {
        opaque_ = true;
        return;
    }
    // Whole texels are ANDed together, which the compiler does many at a
    // time; the alpha byte (the fourth) of the result is 255 only if every
    // texel's is.
    const size_t count = static_cast<size_t>(r.right - r.left);
    // The loop stops at the first row that has a texel with alpha below 255, leaving all false.
    bool all = true;
    for (int32_t y = r.top; all && y < r.bottom; ++y) {
        const uint8_t* row = rows + static_cast<ptrdiff_t>(y - r.top) * pitch;
        // All ones is the identity for AND.
        uint32_t acc = 0xFFFFFFFFu;
        for (size_t x = 0; x < count; ++x) {
            uint32_t texel;
            std::memcpy(&texel, row + x * 4, 4);
            acc &= texel;
        }
        uint8_t bytes[4];
        std::memcpy(bytes, &acc, 4);
        all = bytes[3] == 0xFFu;
    }
    opaque_ = all;
}

bool Texture::BorderTransparent() const
{
    // A nonzero count means some edge texel has nonzero alpha; only the A8R8G8B8 format qualifies.
    return borderKnown_ && opaqueBorderTexels_ == 0 && desc_.format == Format::A8R8G8B8;
}

void Texture::NoteBorder(const Rect& r, const uint8_t* rows, int32_t pitch)
{
    const int32_t w = static_cast<int32_t>(desc_.width), h = static_cast<int32_t>(desc_.height);
    // A rect strictly inside the texture touches no edge texel.
    if (r.left > 0 && r.top > 0 && r.right < w && r.bottom < h) return;
    const auto opaque = [&](int32_t x, int32_t y) {
        return rows[static_cast<ptrdiff_t>(y - r.top) * pitch + static_cast<ptrdiff_t>(x - r.left) * 4 + 3] != 0;
    };
    // borderOpaque_ is allocated at the first opaque edge texel; while it is empty every entry
    // counts as 0, so transparent notes do nothing. opaqueBorderTexels_ counts the entries set to
    // 1.
    const auto note = [&](size_t i, bool now) {
        if (borderOpaque_.empty()) {
            if (!now) return;
            borderOpaque_.assign(2 * (static_cast<size_t>(w) + static_cast<size_t>(h)), 0);
        }
        if (borderOpaque_[i] == static_cast<uint8_t>(now)) return;
        borderOpaque_[i] = now;
        now ? ++opaqueBorderTexels_ : --opaqueBorderTexels_;
    };
    // The layout is the top row at [0,W), the bottom row at [W,2W), the left column at [2W,2W+H)
    // and the right column at [2W+H,2W+2H); corner texels appear in both a row and a column.
    const size_t W = static_cast<size_t>(w), H = static_cast<size_t>(h);
    for (int32_t x = r.left; x < r.right; ++x) {
        if (r.top == 0) note(static_cast<size_t>(x), opaque(x, 0));
        if (r.bottom == h) note(W + static_cast<size_t>(x), opaque(x, h - 1));
    }
    for (int32_t y = r.top; y < r.bottom; ++y) {
        if (r.left == 0) note(2 * W + static_cast<size_t>(y), opaque(0, y));
        if (r.right == w) note(2 * W + H + static_cast<size_t>(y), opaque(w - 1, y));
    }
}

Rect Texture::ChangedSince(uint64_t since) const
{
    // When since has reached the current generation, nothing has changed since, and the empty rect
    // is returned.
    if (since >= generation_) return Rect{};
    // More changes than the ring holds means older entries were overwritten, so the whole texture
    // is reported.
    if (generation_ - since > kChangesKept)
        return Rect{0, 0, static_cast<int32_t>(desc_.width), static_cast<int32_t>(desc_.height)};
    Rect r;
    for (uint64_t g = since + 1; g <= generation_; ++g) r = plat::Union(r, changes_[g % kChangesKept]);
    return r;
}

namespace {

// What UpdateTo compares by: tiles of texels, a hash each.
constexpr int32_t kTileWidth = 64, kTileHeight = 16;

// A key for each 64-bit word of a tile's row.
constexpr int kTileRowWords = kTileWidth * 4 / 8;
// Builds at compile time one key per 64-bit word of a tile row (64 texels * 4 bytes / 8 = 32
// keys), each distinct, so a word's column affects its hash.
constexpr std::array<uint64_t, kTileRowWords> TileKeys()
{
    std::array<uint64_t, kTileRowWords> keys{};
    uint64_t x = 0x243F6A8885A308D3ull;
    for (uint64_t& k : keys) {
        uint64_t z = (x += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        k = z ^ (z >> 31);
    }
    return keys;
}
constexpr std::array<uint64_t, kTileRowWords> kTileKeys = TileKeys();

// The hash of a whole screen runs for every typed character: where the
// processor has wider vector units, a copy of it made for them is chosen
// at start.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define OSTREVANE_WIDE_VECTORS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define OSTREVANE_WIDE_VECTORS
#endif

// Each word of a tile, mixed with a key of its place (its column's key
// plus one of its row), adds the product of its two halves and itself to
// one of eight sums; the sums are then folded by a mix that is one-to-one
// in each. Every word's place counts, so texels that move within a tile
// show, and two tiles hash alike only by chance. The rows are read in
// order, each through the tiles it crosses.
// The hashes of the tiles x0 to x1 (not included) of the row of tiles, of
// texels width x height, rows of width * 4 bytes.
OSTREVANE_WIDE_VECTORS void HashTiles(const uint8_t* texels, int32_t width, int32_t height, int32_t tileRow,
                                      int32_t x0, int32_t x1, uint64_t* out)
{
    constexpr uint64_t kOdd = 0x9E3779B97F4A7C15ull;
    constexpr int kLanes = 8;
    // The last tile row may be shorter than 16 when the height is not a multiple of it.
    const int32_t top = tileRow * kTileHeight, bottom = std::min(top + kTileHeight, height);
    std::vector<uint64_t> sums(static_cast<size_t>(x1 - x0) * kLanes);
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* line = texels + static_cast<size_t>(y) * width * 4;
        // The row factor is (y - top + 1), so even the first row of a tile adds a nonzero term to
        // the keys.
        const uint64_t row = static_cast<uint64_t>(y - top + 1) * kOdd;
        for (int32_t x = x0; x < x1; ++x) {
            const uint8_t* p = line + static_cast<size_t>(x) * kTileWidth * 4;
            uint64_t* sum = sums.data() + static_cast<size_t>(x - x0) * kLanes;
            // The rightmost tile may be narrower; for width 100, tile 1 has 36 texels, which is
            // 144 bytes.
            const size_t rowBytes = static_cast<size_t>(std::min(width - x * kTileWidth, kTileWidth)) * 4;
            uint64_t lanes[kLanes];
            std::memcpy(lanes, sum, sizeof lanes);
            size_t j = 0;
            // Hashes whole groups of 8 words (64 bytes); for 144 bytes this covers 128, and the 4
            // texels left go to the loop below.
            for (; (j + kLanes) * 8 <= rowBytes; j += kLanes) {
                for (int i = 0; i < kLanes; ++i) {
                    uint64_t word;
                    std::memcpy(&word, p + (j + i) * 8, 8);
                    const uint64_t k = word ^ (kTileKeys[j + i] + row);
                    lanes[i] += (k & 0xFFFFFFFFu) * (k >> 32) + word;
                }
            }
            // What is left of a row (a tile at the right edge).
            for (size_t at = j * 8; at + 4 <= rowBytes; at += 4) {
                uint32_t texel;
                std::memcpy(&texel, p + at, 4);
                const uint64_t k = texel ^ (kTileKeys[at / 4 % kTileRowWords] + row);
                lanes[at / 4 % kLanes] += (k & 0xFFFFFFFFu) * (k >> 32) + texel;
            }
            std::memcpy(sum, lanes, sizeof lanes);
        }
    }
    for (int32_t x = x0; x < x1; ++x) {
        uint64_t h = 0;
        // Lanes are folded in order with a rotation, so swapping two lanes' sums changes the hash.
        for (int i = 0; i < kLanes; ++i) h = std::rotl((h ^ sums[static_cast<size_t>(x - x0) * kLanes + i]) * kOdd, 31);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        out[x - x0] = h ^ (h >> 33);
    }
}

} // namespace

HRESULT Texture::UpdateTo(Texture& destination)
{
    // Both textures must have the same size, and the source must not be locked.
    if (!Lockable() || locked_ || destination.desc_.width != desc_.width || destination.desc_.height != desc_.height)
        return D3DERR_INVALIDCALL;
    const Rect r = dirty_;
    dirty_ = Rect{};
    // The dirty area is consumed here; when it is empty, nothing is sent and S_OK is returned.
    if (r.right <= r.left || r.bottom <= r.top) return S_OK;
    lastUse_ = plat::sys::GetTickCount();
    // Hashing reads the CPU copy, so one must exist.
    TakeCopy();
    const int32_t w = static_cast<int32_t>(desc_.width), h = static_cast<int32_t>(desc_.height);
    const int32_t columns = (w + kTileWidth - 1) / kTileWidth;
    // A new destination, or one written by someone else since: nothing of
    // it is known.
    if (sentTo_ != destination.Serial() || sentGeneration_ != destination.Generation()) {
        // Every tile is marked unknown, so each tile in the dirty area is sent.
        const size_t tiles = static_cast<size_t>(columns) * ((h + kTileHeight - 1) / kTileHeight);
        sentTiles_.assign(tiles, 0);
        sentKnown_.assign(tiles, false);
    }
    // Tile ranges are rounded outward; for example left 70 and right 130 give columns 1 to 3 (3
    // not included).
    const int32_t x0 = r.left / kTileWidth, x1 = (r.right + kTileWidth - 1) / kTileWidth;
    const int32_t y0 = r.top / kTileHeight, y1 = (r.bottom + kTileHeight - 1) / kTileHeight;
    const auto tileAt = [&](int32_t x, int32_t y) {
        return Rect{x * kTileWidth, y * kTileHeight, std::min(w, (x + 1) * kTileWidth),
                    std::min(h, (y + 1) * kTileHeight)};
    };
    // The texels outside the locked area are as they were at the last
    // update: a tile that differs from what was sent differs inside it.
    std::vector<uint64_t> now(static_cast<size_t>(x1 - x0) * (y1 - y0));
    Rect send;
    for (int32_t y = y0; y < y1; ++y) {
        HashTiles(texels_.data(), w, h, y, x0, x1, now.data() + static_cast<size_t>(y - y0) * (x1 - x0));
        for (int32_t x = x0; x < x1; ++x) {
            const uint64_t hash = now[static_cast<size_t>(y - y0) * (x1 - x0) + (x - x0)];
            const size_t i = static_cast<size_t>(y) * columns + x;
            // Only the part of a tile inside r is added. send is a bounding box, so it may also
            // cover unchanged tiles lying between changed ones.
            if (!sentKnown_[i] || sentTiles_[i] != hash)
                send = Union(send, Intersection(tileAt(x, y), r));
        }
    }
    if (send.IsEmpty()) return S_OK;
    const HRESULT hr = destination.WriteTexels(
        send, texels_.data() + (static_cast<size_t>(send.top) * desc_.width + send.left) * 4,
        static_cast<int32_t>(desc_.width * 4));
    // On failure sentTo_ becomes 0, a serial no texture has, so the next call resets all tile
    // knowledge.
    sentTo_ = Succeeded(hr) ? destination.Serial() : 0;
    // The generation is read after the write, so the destination's own bump from WriteTexels does
    // not count as a change made elsewhere.
    sentGeneration_ = destination.Generation();
    if (Failed(hr)) return hr;
    // A tile is known again when all of it went, or all that differed
    // inside the locked area went and the rest was known.
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const Rect tile = tileAt(x, y);
            const size_t i = static_cast<size_t>(y) * columns + x;
            const uint64_t hash = now[static_cast<size_t>(y - y0) * (x1 - x0) + (x - x0)];
            // whole is true when the tile lies entirely inside send. rest is true when the tile
            // was already known and is either unchanged or had its part inside r sent.
            const bool whole = Union(send, tile) == send;
            const bool rest = sentKnown_[i] && (sentTiles_[i] == hash || Union(send, Intersection(tile, r)) == send);
            sentKnown_[i] = whole || rest;
            sentTiles_[i] = hash;
        }
    return hr;
}

// --- VertexBuffer ---------------------------------------------------------

HRESULT VertexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t)
{
    if (!data || locked_) return D3DERR_INVALIDCALL;
    *data = nullptr;
    // An offset and size of 0 lock the whole buffer.
    if (offset == 0 && size == 0) size = Length();
    // Written so that offset + size cannot overflow; for example length 100, offset 90 and size 20
    // fail because 20 > 10.
    if (offset > Length() || size > Length() - offset) return D3DERR_INVALIDCALL;
    *data = bytes_.data() + offset;
    locked_ = true;
    lockOffset_ = offset;
    lockSize_ = size;
    ++lockCount_;
    return S_OK;
}

HRESULT VertexBuffer::Unlock()
{
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    // Only the locked range is uploaded at unlock.
    Upload(lockOffset_, lockSize_);
    return S_OK;
}

// --- A surface in system memory -------------------------------------------

namespace {

class MemorySurface final : public Surface {
public:
    // 4 bytes per texel, zero-initialised by the vector. These bytes are the only storage, so
    // unlocking uploads nothing and only clears the flag.
    explicit MemorySurface(const SurfaceDesc& d) : desc_(d), bytes_(static_cast<size_t>(d.width) * d.height * 4) {}
    SurfaceDesc GetDesc() const override { return desc_; }
    HRESULT LockRect(LockedRect& out, const Rect* rect, uint32_t) override
    {
        Rect r;
        if (locked_ || !ClipToSize(rect, desc_.width, desc_.height, r)) return D3DERR_INVALIDCALL;
        out.pitch = static_cast<int32_t>(desc_.width * 4);
        out.bits = bytes_.data() + (static_cast<size_t>(r.top) * desc_.width + r.left) * 4;
        locked_ = true;
        return S_OK;
    }
    HRESULT UnlockRect() override
    {
        if (!locked_) return D3DERR_INVALIDCALL;
        locked_ = false;
        return S_OK;
    }

private:
    SurfaceDesc desc_;
    std::vector<uint8_t> bytes_;
    bool locked_ = false;
};

} // namespace

// --- Device ---------------------------------------------------------------

Device::Device() { ResetStates(); }

// Stage 0 modulates the texture by the current colour and takes alpha from the texture, and later
// stages are disabled. Samplers wrap and point-filter. The targets return to the back buffer and
// the automatic depth surface, and the viewport takes the back buffer's size when one exists.
void Device::ResetStates()
{
    state_.renderStates.fill(0);
    state_.renderStates[RS_ZENABLE] = 1;
    state_.renderStates[RS_ZWRITEENABLE] = 1;
    state_.renderStates[RS_SRCBLEND] = BLEND_ONE;
    state_.renderStates[RS_DESTBLEND] = BLEND_ZERO;
    state_.renderStates[RS_CULLMODE] = CULL_CCW;
    state_.renderStates[RS_ZFUNC] = CMP_LESSEQUAL;
    state_.renderStates[RS_ALPHAFUNC] = CMP_ALWAYS;
    state_.renderStates[RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    state_.renderStates[RS_LIGHTING] = 1;
    state_.renderStates[RS_BLENDOP] = 1;
    for (uint32_t s = 0; s < kMaxStages; ++s) {
        auto& st = state_.stageStates[s];
        st.fill(0);
        st[TSS_COLOROP] = s == 0 ? TOP_MODULATE : TOP_DISABLE;
        st[TSS_COLORARG1] = TA_TEXTURE;
        st[TSS_COLORARG2] = TA_CURRENT;
        st[TSS_ALPHAOP] = s == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
        st[TSS_ALPHAARG1] = TA_TEXTURE;
        st[TSS_ALPHAARG2] = TA_CURRENT;
        st[TSS_TEXCOORDINDEX] = s;
        auto& sm = state_.samplerStates[s];
        sm.fill(0);
        sm[SAMP_ADDRESSU] = ADDRESS_WRAP;
        sm[SAMP_ADDRESSV] = ADDRESS_WRAP;
        sm[SAMP_MAGFILTER] = FILTER_POINT;
        sm[SAMP_MINFILTER] = FILTER_POINT;
        sm[SAMP_MIPFILTER] = FILTER_NONE;
        sm[SAMP_MAXANISOTROPY] = 1;
        state_.textures[s].reset();
    }
    state_.world = state_.view = state_.projection = Matrix{};
    state_.fvf = 0;
    stream_.reset();
    streamOffset_ = streamStride_ = 0;
    state_.pixelShader.reset();
    state_.pixelConstants.fill(Vec4{});
    state_.light = Light{};
    state_.lightEnabled = false;
    state_.material = Material{};
    state_.renderTarget = backBuffer_;
    state_.depthStencil = autoDepth_;
    state_.viewport = Viewport{};
    if (backBuffer_) {
        const SurfaceDesc d = backBuffer_->GetDesc();
        state_.viewport.width = d.width;
        state_.viewport.height = d.height;
    }
    inScene_ = false;
    // Marking every group dirty makes the next draw apply all of these defaults.
    dirty_ = DIRTY_ALL;
}

std::shared_ptr<Surface> Device::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format, Pool pool)
{
    // Only the system-memory pool with a nonzero size is supported; anything else gives null.
    if (pool != Pool::SystemMem || width == 0 || height == 0) return nullptr;
    SurfaceDesc d;
    d.format = format;
    d.pool = pool;
    d.width = width;
    d.height = height;
    return std::make_shared<MemorySurface>(d);
}

// --- Device state --------------------------------------------------------

namespace {

// A state of one stage or sampler; null when either number is out of range.
template <typename Grid>
auto* GridSlot(Grid& grid, uint32_t unit, uint32_t type)
{
    return unit < grid.size() && type < grid[unit].size() ? &grid[unit][type] : nullptr;
}

// Stores a state; a change marks its group for the next draw. A state
// outside the table is an invalid call.
template <typename T>
HRESULT Store(T* slot, const T& value, uint32_t& dirty, uint32_t group)
{
    if (!slot) return D3DERR_INVALIDCALL;
    // An unchanged value leaves the dirty bits alone, so setting the same state again causes no
    // new apply.
    if (*slot != value) {
        *slot = value;
        dirty |= group;
    }
    return S_OK;
}

uint32_t ValueOr0(const uint32_t* slot) { return slot ? *slot : 0; }

} // namespace

HRESULT Device::SetRenderState(uint32_t state, uint32_t value)
{
    return Store(state < kRenderStateCount ? &state_.renderStates[state] : nullptr, value, dirty_, DIRTY_RENDER);
}

HRESULT Device::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    return Store(GridSlot(state_.stageStates, stage, type), value, dirty_, DIRTY_STAGES);
}

uint32_t Device::GetTextureStageState(uint32_t stage, uint32_t type) const
{
    return ValueOr0(GridSlot(state_.stageStates, stage, type));
}

HRESULT Device::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value)
{
    return Store(GridSlot(state_.samplerStates, sampler, type), value, dirty_, DIRTY_SAMPLERS);
}

uint32_t Device::GetSamplerState(uint32_t sampler, uint32_t type) const
{
    return ValueOr0(GridSlot(state_.samplerStates, sampler, type));
}

HRESULT Device::SetTexture(uint32_t stage, const std::shared_ptr<Texture>& texture)
{
    // For textures the comparison is of shared_ptr identity, so binding the same texture object
    // again does not mark it dirty.
    return Store(stage < kMaxStages ? &state_.textures[stage] : nullptr, texture, dirty_, DIRTY_TEXTURES);
}

HRESULT Device::SetTransform(uint32_t type, const Matrix& m)
{
    switch (type) {
    case TS_WORLD: state_.world = m; break;
    case TS_VIEW: state_.view = m; break;
    case TS_PROJECTION: state_.projection = m; break;
    default: return D3DERR_INVALIDCALL;
    }
    // Unlike the other setters, a transform marks its group dirty even when the matrix is
    // unchanged.
    dirty_ |= DIRTY_TRANSFORMS;
    return S_OK;
}

HRESULT Device::GetTransform(uint32_t type, Matrix& out) const
{
    switch (type) {
    case TS_WORLD: out = state_.world; return S_OK;
    case TS_VIEW: out = state_.view; return S_OK;
    case TS_PROJECTION: out = state_.projection; return S_OK;
    default: return D3DERR_INVALIDCALL;
    }
}

HRESULT Device::SetFVF(uint32_t fvf)
{
    if (state_.fvf != fvf) {
        state_.fvf = fvf;
        dirty_ |= DIRTY_STREAM;
    }
    return S_OK;
}

HRESULT Device::SetStreamSource(uint32_t stream, const std::shared_ptr<VertexBuffer>& vb, uint32_t offset,
                                uint32_t stride)
{
    // Only stream 0 exists.
    if (stream != 0) return D3DERR_INVALIDCALL;
    if (stream_ != vb || streamOffset_ != offset || streamStride_ != stride) {
        stream_ = vb;
        streamOffset_ = offset;
        streamStride_ = stride;
        dirty_ |= DIRTY_STREAM;
    }
    return S_OK;
}

HRESULT Device::SetPixelShader(const std::shared_ptr<PixelShader>& shader)
{
    if (state_.pixelShader != shader) {
        state_.pixelShader = shader;
        dirty_ |= DIRTY_SHADER;
    }
    return S_OK;
}

HRESULT Device::SetPixelShaderConstantF(uint32_t start, const float* values, uint32_t count4)
{
    // count4 counts groups of four floats. The check is written so that start + count4 cannot
    // overflow; a range that would pass kPixelConstants is rejected whole.
    if (!values || start >= kPixelConstants || count4 > kPixelConstants - start) return D3DERR_INVALIDCALL;
    for (uint32_t i = 0; i < count4; ++i)
        state_.pixelConstants[start + i] = Vec4{values[4 * i], values[4 * i + 1], values[4 * i + 2], values[4 * i + 3]};
    dirty_ |= DIRTY_CONSTANTS;
    return S_OK;
}

HRESULT Device::SetLight(uint32_t index, const Light& light)
{
    // Only light 0 exists.
    if (index != 0) return D3DERR_INVALIDCALL;
    state_.light = light;
    dirty_ |= DIRTY_LIGHT;
    return S_OK;
}

HRESULT Device::LightEnable(uint32_t index, bool enable)
{
    if (index != 0) return D3DERR_INVALIDCALL;
    state_.lightEnabled = enable;
    dirty_ |= DIRTY_LIGHT;
    return S_OK;
}

HRESULT Device::SetMaterial(const Material& material)
{
    state_.material = material;
    dirty_ |= DIRTY_LIGHT;
    return S_OK;
}

HRESULT Device::SetViewport(const Viewport& vp)
{
    state_.viewport = vp;
    dirty_ |= DIRTY_VIEWPORT;
    return S_OK;
}

HRESULT Device::GetViewport(Viewport& out) const
{
    out = state_.viewport;
    return S_OK;
}

HRESULT Device::GetRenderTarget(uint32_t index, std::shared_ptr<Surface>& out)
{
    out.reset();
    if (index != 0 || !state_.renderTarget) return D3DERR_INVALIDCALL;
    out = state_.renderTarget;
    return S_OK;
}

HRESULT Device::SetRenderTarget(uint32_t index, const std::shared_ptr<Surface>& surface)
{
    // The surface needs render-target usage. Setting it also resets the viewport to cover the
    // whole surface with depth 0 to 1.
    if (index != 0 || !surface || !(surface->GetDesc().usage & kUsageRenderTarget)) return D3DERR_INVALIDCALL;
    state_.renderTarget = surface;
    const SurfaceDesc d = surface->GetDesc();
    state_.viewport = Viewport{0, 0, d.width, d.height, 0.f, 1.f};
    dirty_ |= DIRTY_TARGETS | DIRTY_VIEWPORT;
    return S_OK;
}

HRESULT Device::GetDepthStencilSurface(std::shared_ptr<Surface>& out)
{
    out = state_.depthStencil;
    return state_.depthStencil ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::SetDepthStencilSurface(const std::shared_ptr<Surface>& surface)
{
    // Null is accepted and unbinds depth; a non-null surface needs depth-stencil usage.
    if (surface && !(surface->GetDesc().usage & kUsageDepthStencil)) return D3DERR_INVALIDCALL;
    state_.depthStencil = surface;
    dirty_ |= DIRTY_TARGETS;
    return S_OK;
}

HRESULT Device::GetBackBuffer(std::shared_ptr<Surface>& out)
{
    out = backBuffer_;
    return backBuffer_ ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::BeginScene()
{
    // Scenes do not nest; a second BeginScene before EndScene fails.
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return S_OK;
}

HRESULT Device::EndScene()
{
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return S_OK;
}

SurfaceDesc Device::TextureDesc(uint32_t width, uint32_t height, uint32_t usage, Format format, Pool pool)
{
    SurfaceDesc d;
    d.format = format;
    // Only the render-target bit of usage is kept; the other bits are dropped.
    d.usage = usage & kUsageRenderTarget;
    d.pool = pool;
    d.width = width;
    d.height = height;
    return d;
}

SurfaceDesc Device::DepthStencilDesc(uint32_t width, uint32_t height, Format format, uint32_t multiSample,
                                     uint32_t quality)
{
    SurfaceDesc d;
    d.format = format;
    d.usage = kUsageDepthStencil;
    d.width = width;
    d.height = height;
    d.multiSampleType = multiSample;
    d.multiSampleQuality = quality;
    return d;
}

Rect Device::FullRect(const Surface& s)
{
    const SurfaceDesc d = s.GetDesc();
    return Rect{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)};
}

} // namespace gfx
