/*
 * Counts heap use in three process-wide atomics: live bytes, peak live bytes and the largest
 * single request. Under AddressSanitizer it installs the sanitizer's malloc and free hooks on the
 * first query, so counting starts then. Otherwise it defines the C allocation functions itself,
 * forwarding to the __libc_ entry points from the start of the process. The support::heap queries
 * call Begin, then read or reset the atomics.
 */
#include "support/HeapWatch.h"

#include <malloc.h>

#include <atomic>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREVANE_HEAP_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define OSTREVANE_HEAP_HOOKS 1
#endif

namespace {

std::atomic<int64_t> g_live{0};
std::atomic<size_t> g_largest{0};
std::atomic<int64_t> g_peak{0};

// Live and peak count the usable (held) size, which can exceed the request; largest counts the
// requested size. Each compare-exchange loop retries when another thread changed the value and
// stops once the stored value is at least the new one.
void Allocated(size_t requested, size_t held)
{
    const int64_t live = g_live.fetch_add(static_cast<int64_t>(held), std::memory_order_relaxed) +
                         static_cast<int64_t>(held);
    int64_t peak = g_peak.load(std::memory_order_relaxed);
    while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (requested > seen && !g_largest.compare_exchange_weak(seen, requested, std::memory_order_relaxed)) {
    }
}

void Freed(size_t held) { g_live.fetch_sub(static_cast<int64_t>(held), std::memory_order_relaxed); }

} // namespace

#ifdef OSTREVANE_HEAP_HOOKS

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                              void (*freeHook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}

namespace {

// The hook only passes the requested size, so that size serves as both held and requested.
void MallocHook(const volatile void*, size_t size) { Allocated(size, size); }
void FreeHook(const volatile void* p)
{
    // Null frees are ignored; the size is asked of the sanitizer because the hook passes only the
    // pointer.
    if (p) Freed(__sanitizer_get_allocated_size(p));
}

void Begin()
{
    // A function-local static runs the installation exactly once, on the first query, even when
    // several threads query at once.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&MallocHook, &FreeHook) != 0;
    (void)installed;
}

} // namespace

#else

// The C library's own entry points, behind ours.
extern "C" {
void* __libc_malloc(size_t n);
void* __libc_calloc(size_t count, size_t n);
void* __libc_realloc(void* p, size_t n);
void* __libc_memalign(size_t alignment, size_t n);
void __libc_free(void* p);

void* malloc(size_t n) noexcept
{
    void* p = __libc_malloc(n);
    // A failed allocation is not counted.
    if (p) Allocated(n, malloc_usable_size(p));
    return p;
}

void* calloc(size_t count, size_t n) noexcept
{
    void* p = __libc_calloc(count, n);
    if (p) Allocated(count * n, malloc_usable_size(p));
    return p;
}

void* realloc(void* old, size_t n) noexcept
{
    // The old size is read before the call because the old block may be gone after it. On success
    // the old size is released and the new one added; a null result for size 0 is counted as the
    // old block freed, and any other null result leaves the counts alone.
    const size_t before = old ? malloc_usable_size(old) : 0;
    void* p = __libc_realloc(old, n);
    if (p) {
        Freed(before);
        Allocated(n, malloc_usable_size(p));
    } else if (n == 0) {
        Freed(before);
    }
    return p;
}

void* memalign(size_t alignment, size_t n) noexcept
{
    void* p = __libc_memalign(alignment, n);
    if (p) Allocated(n, malloc_usable_size(p));
    return p;
}

// aligned_alloc and posix_memalign both go through memalign, so each allocation is counted once.
void* aligned_alloc(size_t alignment, size_t n) noexcept { return memalign(alignment, n); }

int posix_memalign(void** out, size_t alignment, size_t n) noexcept
{
    void* p = memalign(alignment, n);
    // On failure *out is left unchanged.
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}

void free(void* p) noexcept
{
    if (!p) return;
    Freed(malloc_usable_size(p));
    __libc_free(p);
}
}

namespace {
// Nothing to install: the functions above have counted since the process's first allocation.
void Begin() {}
} // namespace

#endif

namespace support::heap {

int64_t LiveBytes()
{
    Begin();
    return g_live.load(std::memory_order_relaxed);
}

size_t Largest()
{
    Begin();
    return g_largest.load(std::memory_order_relaxed);
}

void ResetLargest()
{
    Begin();
    g_largest.store(0, std::memory_order_relaxed);
}

int64_t PeakLiveBytes()
{
    Begin();
    return g_peak.load(std::memory_order_relaxed);
}

// The peak restarts at the current live count rather than zero, so it never reads below the live
// bytes at the moment of the reset.
void ResetPeak()
{
    Begin();
    g_peak.store(g_live.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace support::heap
