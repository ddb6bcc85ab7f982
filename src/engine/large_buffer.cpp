/*
 * Allocates big buffers so the kernel may back them with 2 MiB huge pages. Small requests go to
 * malloc; larger ones are rounded up and aligned to a huge page.
 */
#include "engine/large_buffer.h"

#include <cstdlib>

#include <sys/mman.h>

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

} // namespace

void *allocate_large_buffer(std::size_t bytes)
{
    if (bytes < HUGE_PAGE)
        return std::malloc(bytes);
    // aligned_alloc needs a size that is a multiple of the alignment; for example 3 MiB becomes 4
    // MiB.
    const std::size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    // A size near the top of size_t wraps when rounded and is refused.
    if (rounded < bytes)
        return nullptr;
    void *buffer = std::aligned_alloc(HUGE_PAGE, rounded);
    if (buffer)
        madvise(buffer, rounded, MADV_HUGEPAGE); // advice only: without huge pages it still works
    return buffer;
}
