/*
 * Hands out memory: malloc below 2 MiB, else blocks aligned to 2 MiB and marked for huge pages.
 */
#include "core/large_buffer.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

std::uintptr_t round_up(std::uintptr_t value)
{
    return (value + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

} // namespace

void *allocate_large_buffer(std::size_t bytes)
{
    if (bytes < HUGE_PAGE)
        return std::malloc(bytes);
    // aligned_alloc needs a multiple of the alignment, so 3 MiB becomes 4 MiB; a size that wraps
    // past SIZE_MAX comes out smaller and gives null.
    const std::size_t rounded = round_up(bytes);
    if (rounded < bytes)
        return nullptr;
    void *buffer = std::aligned_alloc(HUGE_PAGE, rounded);
    if (buffer)
        madvise(buffer, rounded, MADV_HUGEPAGE); // advice only: without huge pages it still works
    return buffer;
}

