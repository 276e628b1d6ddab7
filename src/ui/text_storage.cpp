/*
 * Two stores of text bytes that hand out string views into memory they own. One appends into
 * blocks; the other gives an edited row a heap buffer, found again by the address at which the row
 * starts. A splice of a row without a buffer copies it into a new one through make(), and later
 * splices change those bytes in place or move them to a buffer of a better size. The view a splice
 * returns therefore takes the place of the one passed in. Both stores keep a running count of the
 * capacity they hold.
 */
#include "text_storage.h"

#include "core/page_allocator.h"

#include <cstring>
#include <functional>
#include <numeric>
#include <span>
#include <utility>

namespace vessa::ui {

namespace {

// Small texts share blocks of this size; a text of a quarter of it or more has a block of its own.
constexpr std::size_t kSharedBlock = std::size_t{64} << 10;

std::size_t totalSize(std::span<const std::string_view> pieces) {
    return std::accumulate(pieces.begin(), pieces.end(), std::size_t{0},
                           [](std::size_t sum, std::string_view piece) { return sum + piece.size(); });
}

char* copyPieces(char* to, std::span<const std::string_view> pieces) {
    for (const std::string_view piece : pieces) {
        if (!piece.empty()) {
            std::memcpy(to, piece.data(), piece.size());
            to += piece.size();
        }
    }
    return to;
}

// The room a row's buffer gets: an eighth more than it needs, so that typing on grows it seldom, and no more, so
// that a long row is not kept twice.
std::size_t roomFor(std::size_t size) {
    return size + size / 8 + 64;
}

// Whether a buffer has grown so much larger than its row that it should be made smaller.
bool tooRoomy(std::size_t capacity, std::size_t size) {
    // A size from roomFor() stays under this limit, so a buffer just made smaller is not replaced
    // again at the next key: a 1000-byte row gets 1189 bytes, and is moved to a smaller buffer
    // only when its capacity is above 6096.
    return capacity > 2 * size + 4096;
}

} // namespace

AppendBuffer::Block::Block(std::size_t room) : bytes(PageAllocator<char>().allocate(room)), capacity(room) {}

// The source gives up its pointer, so its destructor frees nothing and the bytes keep a single
// owner.
AppendBuffer::Block::Block(Block&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), size(other.size), capacity(std::exchange(other.capacity, 0)) {}

AppendBuffer::Block::~Block() {
    if (bytes != nullptr) {
        PageAllocator<char>().deallocate(bytes, capacity);
    }
}

char* AppendBuffer::append(std::size_t size) {
    if (size == 0) {
        return nullptr;
    }
    // Room left in the shared block is used first, whatever the size. The old fill is the offset
    // of the new piece, and the same step moves the fill on.
    if (shared_ != nullptr && shared_->capacity - shared_->size >= size) {
        return shared_->bytes + std::exchange(shared_->size, shared_->size + size);
    }
    // A deque does not move its elements when one is added at the end, so shared_ stays valid. A
    // text of 16383 bytes opens a new shared block; one of 16384 gets a block of just its size and
    // leaves shared_ as it was.
    Block& block = blocks_.emplace_back(size >= kSharedBlock / 4 ? size : kSharedBlock);
    bytes_ += block.capacity;
    if (size < kSharedBlock / 4) {
        shared_ = &block;
    }
    block.size = size;
    return block.bytes;
}

std::string_view AppendBuffer::keep(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    char* room = append(text.size());
    std::memcpy(room, text.data(), text.size());
    return {room, text.size()};
}

bool AppendBuffer::holds(std::string_view text) const {
    // Pointers into different blocks are compared through std::less, which orders them all.
    const std::less<const char*> before;
    for (const Block& block : blocks_) {
        if (!before(text.data(), block.bytes) && !before(block.bytes + block.size, text.data() + text.size())) {
            return true;
        }
    }
    return false;
}

void AppendBuffer::clear() {
    blocks_.clear();
    shared_ = nullptr;
    bytes_ = 0;
}

RowBuffers::Buffer RowBuffers::allocate(std::size_t size) {
    Buffer buffer;
    buffer.capacity = roomFor(size);
    buffer.bytes = std::make_unique_for_overwrite<char[]>(buffer.capacity);
    buffer.size = size;
    return buffer;
}

std::string_view RowBuffers::replaceBuffer(const char* old, Buffer fresh) {
    // The key old must be in the map. Taking the node out lets its key change before it goes back
    // in. Moving fresh in frees the old bytes, so the caller has to have copied what it needs by
    // then.
    auto node = buffers_.extract(old);
    bytes_ += fresh.capacity;
    bytes_ -= node.mapped().capacity;
    node.key() = fresh.bytes.get();
    node.mapped() = std::move(fresh);
    const Buffer& buffer = buffers_.insert(std::move(node)).position->second;
    return {buffer.bytes.get(), buffer.size};
}

std::string_view RowBuffers::splice(std::string_view row, std::size_t at, std::size_t count,
                                    std::initializer_list<std::string_view> pieces) {
    // A row stored elsewhere is only read, so other views of the same bytes keep their text.
    if (!owns(row)) {
        std::vector<std::string_view> parts;
        parts.reserve(pieces.size() + 2);
        parts.push_back(row.substr(0, at));
        parts.insert(parts.end(), pieces.begin(), pieces.end());
        parts.push_back(row.substr(at + count));
        return make(parts);
    }
    const std::size_t inserted = totalSize(pieces);
    const std::size_t size = row.size() - count + inserted;
    if (size == 0) {
        release(row);
        return {};
    }
    Buffer& buffer = buffers_.find(row.data())->second;
    if (size > buffer.capacity || tooRoomy(buffer.capacity, size)) {
        Buffer fresh = allocate(size);
        std::memcpy(fresh.bytes.get(), row.data(), at);
        char* after = copyPieces(fresh.bytes.get() + at, pieces);
        std::memcpy(after, row.data() + at + count, row.size() - at - count);
        return replaceBuffer(row.data(), std::move(fresh));
    }
    char* bytes = buffer.bytes.get();
    // The tail moves first, because the pieces may be written over where it lay, and memmove
    // allows the overlap. With "abcdef", at 2, count 1 and the piece "XY", "def" moves from 3 to 4
    // and the row becomes "abXYdef".
    std::memmove(bytes + at + inserted, bytes + at + count, row.size() - at - count);
    copyPieces(bytes + at, pieces);
    buffer.size = size;
    return {bytes, size};
}

std::string_view RowBuffers::rewrite(std::string_view row, std::size_t keep,
                                     std::initializer_list<std::string_view> pieces) {
    return splice(row, keep, row.size() - keep, pieces);
}

std::string_view RowBuffers::make(std::span<const std::string_view> pieces) {
    const std::size_t size = totalSize(pieces);
    if (size == 0) {
        return {};
    }
    Buffer buffer = allocate(size);
    copyPieces(buffer.bytes.get(), pieces);
    bytes_ += buffer.capacity;
    // The address is taken before the buffer is moved into the map; moving a unique_ptr leaves the
    // array where it is, so the key and the view stay right.
    const char* start = buffer.bytes.get();
    buffers_.emplace(start, std::move(buffer));
    return {start, size};
}

void RowBuffers::release(std::string_view row) {
    if (row.empty()) {
        return;
    }
    if (const auto found = buffers_.find(row.data()); found != buffers_.end()) {
        bytes_ -= found->second.capacity;
        buffers_.erase(found);
    }
}

void RowBuffers::freeze() {
    for (auto& [start, buffer] : buffers_) {
        // The arrays stay at their addresses and bytes_ still counts them, but owns() no longer
        // finds them, so the next splice of such a row copies it.
        frozen_.push_back(std::move(buffer));
    }
    buffers_.clear();
}

void RowBuffers::clear() {
    buffers_.clear();
    frozen_.clear();
    bytes_ = 0;
}

} // namespace vessa::ui
