// The guest's pool: every block the driver allocates and the objects the model
// hands it, with a byte-exact shadow of what may be touched. Blocks sit between
// red zones; freed blocks stay poisoned in a quarantine before their bytes are
// reused, so reads past an end and uses after a free are caught at the access.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tools/kernelrun/cpu/cpu.h"

namespace kyt::kernelrun {

enum class Owner : uint8_t { kDriver, kSystem };

struct Block {
    uint64_t address = 0;
    uint64_t size = 0;
    uint32_t tag = 0;
    int poolType = 0;
    bool paged = false;
    Owner owner = Owner::kDriver;
    uint64_t caller = 0;  // return address of the allocation call
    bool freed = false;
    uint64_t freedBy = 0;
};

class GuestHeap {
  public:
    GuestHeap(Cpu& cpu, uint64_t base, uint64_t limit, uint64_t alignment);

    // 0 when the heap's address range is used up. The bytes are not cleared,
    // as pool memory is not: they hold a fill pattern.
    uint64_t Allocate(uint64_t size, const Block& info);
    void Zero(uint64_t address, uint64_t bytes);
    // The live block starting at address, or null.
    Block* Live(uint64_t address);
    // Frees a live block; false when address starts none.
    bool Free(uint64_t address, uint64_t caller);

    bool Contains(uint64_t address) const { return address >= base_ && address < limit_; }
    // Every byte addressable (inside a live block).
    bool Accessible(uint64_t address, uint64_t size) const;
    // Why [address, address + size) may not be touched, naming the block near it.
    std::string Describe(uint64_t address, uint64_t size) const;
    // The live or quarantined block whose span covers address, or null.
    const Block* Near(uint64_t address) const;

    template <typename F>
    void ForEachLive(F f) const {
        for (const auto& [start, block] : blocks_) {
            if (!block.freed)
                f(block);
        }
    }

  private:
    struct Span {
        uint64_t start;
        uint64_t bytes;
    };
    uint64_t Take(uint64_t bytes);
    bool Grow(uint64_t bytes);
    void Release(const Span& span);
    void Mark(uint64_t address, uint64_t size, uint8_t state);
    uint8_t State(uint64_t address) const;

    Cpu& cpu_;
    uint64_t base_;
    uint64_t limit_;
    uint64_t alignment_;
    uint64_t mappedEnd_;
    std::vector<uint8_t> shadow_;        // one byte per mapped byte
    std::map<uint64_t, uint64_t> free_;  // start -> bytes, coalesced
    std::map<uint64_t, Block> blocks_;   // user start -> block, live and quarantined
    std::map<uint64_t, Span> spans_;     // user start -> span with red zones
    std::deque<uint64_t> quarantine_;    // user starts, oldest first
    uint64_t quarantined_ = 0;
};

}  // namespace kyt::kernelrun
