#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vessa {

/// Returns a block of at least bytes bytes (bytes >= kLargeBlock) laid out in huge pages where the system offers them;
/// throws std::bad_alloc when there is no memory.
void* allocate_large(std::size_t bytes);
/// Returns a block from allocate_large(bytes) to the system.
void release_large(void* block, std::size_t bytes) noexcept;

/// The size from which PageAllocator takes blocks straight from the system.
inline constexpr std::size_t kLargeBlock = std::size_t{1} << 20;

/// Allocator for the memory's large arrays. On virtual machines the first touch of each fresh 4 KiB page costs tens of
/// microseconds, which made filling a 64 MB buffer take longer than reading the file into it; in 2 MiB pages the same
/// buffer takes thirty-two faults. Small blocks come from the ordinary heap.
template <class T> struct PageAllocator {
    using value_type = T;

    PageAllocator() = default;
    template <class U> PageAllocator(const PageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBlock) {
            return std::allocator<T>().allocate(n);
        }
        return static_cast<T*>(allocate_large(bytes));
    }
    void deallocate(T* block, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargeBlock) {
            std::allocator<T>().deallocate(block, n);
        } else {
            release_large(block, bytes);
        }
    }
    template <class U> friend bool operator==(const PageAllocator&, const PageAllocator<U>&) { return true; }
};

/// A string whose large buffers come in huge pages.
using LargeString = std::basic_string<char, std::char_traits<char>, PageAllocator<char>>;
/// A vector whose large buffers come in huge pages.
template <class T> using LargeVector = std::vector<T, PageAllocator<T>>;

/// Sets a per-line array to n entries, new ones zero. When it must grow it keeps room for a sixteenth more and at
/// least least_room besides, so that the lines turns learn do not move it and touch fresh pages each turn.
template <class Vector> void resize_with_room(Vector& entries, std::size_t n, std::size_t least_room) {
    if (n > entries.capacity()) {
        entries.reserve(n + n / 16 + least_room);
    }
    entries.resize(n);
}

} // namespace vessa
