#include "page_allocator.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace vessa {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

// Only whole small pages are mapped: the kernel puts a huge page only where one fits whole in the mapping, so the
// block's last, partial 2 MiB stay small pages, and a block that ends just past a boundary does not hold a huge page
// of which it uses a sliver.
std::size_t whole_pages(std::size_t bytes) {
    return (bytes + kPage - 1) / kPage * kPage;
}

} // namespace

void* allocate_large(std::size_t bytes) {
    const std::size_t size = whole_pages(bytes);
    // A huge page must start on a 2 MiB boundary: map one page more and give back what lies outside the aligned span.
    void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) {
        ::munmap(mapped, aligned - start);
    }
    if (const std::uintptr_t tail = start + size + kHugePage - (aligned + size); tail > 0) {
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    }
    auto* block = reinterpret_cast<void*>(aligned);
    // Only advice: where huge pages are off or used up, the block works the same in small pages.
    ::madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void release_large(void* block, std::size_t bytes) noexcept {
    ::munmap(block, whole_pages(bytes));
}

} // namespace vessa
