// Memory for whole-picture maps and images.
#pragma once

#include <cstddef>

// Uninitialised memory of the given size, or null; released with std::free.  Buffers of a few
// megabytes and more are aligned to huge pages and offered to the kernel as huge-page memory:
// touching a 12-megapixel picture's maps page by page for the first time would otherwise cost
// more than retouching them.
void *allocate_large_buffer(std::size_t bytes);

