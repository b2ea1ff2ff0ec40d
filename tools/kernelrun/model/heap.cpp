/*
 * Hands out guest memory and keeps a shadow byte for each mapped byte, which tells whether the
 * guest may touch it. Memory is mapped in chunks as needed and kept as free spans; an allocation
 * cuts a span, and a free puts it in quarantine, from which the oldest spans return to the free
 * list. The shadow, the block table and the span table must change together, because access checks
 * read the first and error texts the other two.
 */
#include "tools/kernelrun/model/heap.h"

#include "tools/kernelrun/model/format.h"
#include "tools/kernelrun/model/pool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kyt::kernelrun {
namespace {

constexpr uint8_t kUnaddressable = 0;
constexpr uint8_t kLive = 1;
constexpr uint8_t kFreed = 2;
constexpr uint64_t kRedZone = 16;
constexpr uint64_t kChunk = 4u << 20;
constexpr uint64_t kQuarantineBytes = 16u << 20;
constexpr uint8_t kFill = 0xA5;  // what fresh pool holds: not zero, not a pointer

// Writes count copies of byte into guest memory without a buffer of that size.
void Fill(Cpu& cpu, uint64_t address, uint64_t count, uint8_t byte) {
    static uint8_t chunk[64 * 1024];
    static uint8_t filled = 0;
    static bool ready = false;
    // The buffer keeps its contents between calls and is refilled only when the byte changes.
    if (!ready || filled != byte) {
        std::memset(chunk, byte, sizeof chunk);
        filled = byte;
        ready = true;
    }
    while (count > 0) {
        const uint64_t n = count < sizeof chunk ? count : sizeof chunk;
        cpu.Write(address, chunk, n);
        address += n;
        count -= n;
    }
}

// Works for any nonzero step, not just powers of two: 17 rounded to 16 gives (17 + 15) / 16 * 16 =
// 32.
uint64_t RoundUp(uint64_t value, uint64_t to) {
    return (value + to - 1) / to * to;
}

}  // namespace

// The mapped end starts at the base, so nothing is mapped until the first allocation.
GuestHeap::GuestHeap(Cpu& cpu, uint64_t base, uint64_t limit, uint64_t alignment)
    : cpu_(cpu), base_(base), limit_(limit), alignment_(alignment), mappedEnd_(base) {}

bool GuestHeap::Grow(uint64_t bytes) {
    const uint64_t chunk = RoundUp(bytes > kChunk ? bytes : kChunk, kPageSize);
    // Comparing with the room left, rather than adding to the mapped end, keeps a huge request
    // from wrapping around.
    if (chunk > limit_ - mappedEnd_ || !cpu_.Map(mappedEnd_, chunk, kProtRead | kProtWrite))
        return false;
    Fill(cpu_, mappedEnd_, chunk, kFill);
    // The shadow is indexed by address minus base, so it has to grow by exactly the bytes mapped.
    shadow_.resize(shadow_.size() + chunk, kUnaddressable);
    Release(Span{mappedEnd_, chunk});
    mappedEnd_ += chunk;
    return true;
}

// First fit over the coalesced free spans, growing the mapping when none fits.
uint64_t GuestHeap::Take(uint64_t bytes) {
    // The second pass succeeds after a successful Grow, since the new span holds at least the
    // requested bytes.
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->second < bytes)
                continue;
            const uint64_t start = it->first;
            const uint64_t left = it->second - bytes;
            free_.erase(it);
            if (left > 0)
                free_.emplace(start + bytes, left);
            return start;
        }
        if (!Grow(bytes))
            return 0;
    }
    return 0;
}

// Merges with the neighbour on each side. With free spans 100+50 and 200+50, releasing 150+50
// first joins the left one to make 100+100, then the right one, leaving the single span 100+150.
void GuestHeap::Release(const Span& span) {
    uint64_t start = span.start;
    uint64_t bytes = span.bytes;
    auto next = free_.lower_bound(start);
    if (next != free_.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == start) {
            start = prev->first;
            bytes += prev->second;
            free_.erase(prev);
        }
    }
    next = free_.lower_bound(start + bytes);
    if (next != free_.end() && next->first == start + bytes) {
        bytes += next->second;
        free_.erase(next);
    }
    free_.emplace(start, bytes);
}

void GuestHeap::Zero(uint64_t address, uint64_t bytes) {
    Fill(cpu_, address, bytes, 0);
}

uint64_t GuestHeap::Allocate(uint64_t size, const Block& info) {
    // With alignment 16, a 20-byte request gets a 32-byte body and a 64-byte span. Only 20 bytes
    // are marked live, so the 12 bytes of padding are caught like the red zone after them. A size
    // of 0 still gets its own address but no live byte.
    const uint64_t body = RoundUp(size == 0 ? 1 : size, alignment_);
    const uint64_t spanBytes = kRedZone + body + kRedZone;
    const uint64_t start = Take(spanBytes);
    if (start == 0)
        return 0;
    const uint64_t user = start + kRedZone;
    // Refilled on every allocation, because a reused span still holds its former owner's data.
    Fill(cpu_, start, spanBytes, kFill);
    Mark(start, spanBytes, kUnaddressable);
    Mark(user, size, kLive);
    Block block = info;
    block.address = user;
    block.size = size;
    block.freed = false;
    blocks_[user] = block;
    spans_[user] = Span{start, spanBytes};
    return user;
}

// Quarantined blocks stay in the table, hence the test of freed; this is also what makes a second
// Free of the same address return false.
Block* GuestHeap::Live(uint64_t address) {
    auto it = blocks_.find(address);
    return it == blocks_.end() || it->second.freed ? nullptr : &it->second;
}

bool GuestHeap::Free(uint64_t address, uint64_t caller) {
    Block* block = Live(address);
    if (block == nullptr)
        return false;
    block->freed = true;
    block->freedBy = caller;
    Mark(address, block->size, kFreed);
    quarantine_.push_back(address);
    quarantined_ += spans_[address].bytes;
    // The total counts whole spans with their red zones. A span larger than the limit leaves
    // quarantine at once, even if it was just freed, so block must not be used after this loop.
    while (quarantined_ > kQuarantineBytes && !quarantine_.empty()) {
        const uint64_t oldest = quarantine_.front();
        quarantine_.pop_front();
        // A copy, because the table entry is erased before the span is released.
        const Span span = spans_[oldest];
        quarantined_ -= span.bytes;
        Mark(span.start, span.bytes, kUnaddressable);
        blocks_.erase(oldest);
        spans_.erase(oldest);
        Release(span);
    }
    return true;
}

// Does no range check: the caller must pass bytes that are already mapped.
void GuestHeap::Mark(uint64_t address, uint64_t size, uint8_t state) {
    std::memset(shadow_.data() + (address - base_), state, size);
}

uint8_t GuestHeap::State(uint64_t address) const {
    if (address < base_ || address >= mappedEnd_)
        return kUnaddressable;
    return shadow_[address - base_];
}

bool GuestHeap::Accessible(uint64_t address, uint64_t size) const {
    // The size is compared with the bytes left, so address + size cannot overflow. A size of 0
    // inside the mapped range counts as accessible.
    if (address < base_ || address >= mappedEnd_ || size > mappedEnd_ - address)
        return false;
    const uint8_t* s = shadow_.data() + (address - base_);
    return std::all_of(s, s + size, [](uint8_t state) { return state == kLive; });
}

const Block* GuestHeap::Near(uint64_t address) const {
    // Keys are user addresses, 16 bytes after the span's start, so the red zone is added to let an
    // address in the leading zone find its own block. For a span at 0x1000 with key 0x1010,
    // address 0x1004 searches above 0x1014 and steps back to 0x1010.
    auto it = spans_.upper_bound(address + kRedZone);
    if (it == spans_.begin())
        return nullptr;
    --it;
    const Span& span = it->second;
    if (address < span.start || address >= span.start + span.bytes)
        return nullptr;
    return &blocks_.at(it->first);
}

std::string GuestHeap::Describe(uint64_t address, uint64_t size) const {
    // Reports the first byte that is not live, not the start of the access: 8 bytes at offset 16
    // of a 20-byte block give offset 20, which is 0 bytes past the end.
    uint64_t bad = address;
    while (bad < address + size && State(bad) == kLive)
        ++bad;
    const Block* block = Near(bad);
    const std::string what = std::to_string(size) + " bytes at " + Hex(address);
    if (block == nullptr)
        return what + ": no pool block there";
    const std::string name = "a " + std::to_string(block->size) + "-byte block tagged " +
                             TagName(block->tag) + " at " + Hex(block->address);
    if (block->freed)
        return what + ": inside " + name + " that was freed";
    if (bad < block->address)
        return what + ": " + std::to_string(block->address - bad) + " bytes before " + name;
    return what + ": " + std::to_string(bad - (block->address + block->size)) +
           " bytes past the end of " + name;
}

}  // namespace kyt::kernelrun
