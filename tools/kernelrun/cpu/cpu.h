// One emulated processor (Unicorn 2, x86 or x86_64) with its guest memory. The
// rest of the engine sees registers by role, guest addresses as 64-bit numbers
// and runs of guest code that end at a chosen return address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct uc_struct;

namespace kyt::kernelrun {

enum class Width { k32, k64 };

// Registers by role; R8..R15 exist on x86_64 only.
enum class Reg {
    kAx,
    kBx,
    kCx,
    kDx,
    kSi,
    kDi,
    kBp,
    kSp,
    kR8,
    kR9,
    kR10,
    kR11,
    kR12,
    kR13,
    kR14,
    kR15,
    kIp,
    kFlags,
};

inline constexpr uint32_t kProtRead = 1;
inline constexpr uint32_t kProtWrite = 2;
inline constexpr uint32_t kProtExec = 4;
inline constexpr uint64_t kPageSize = 0x1000;

class Cpu {
  public:
    explicit Cpu(Width width);
    ~Cpu();
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;

    Width width() const { return width_; }
    uint32_t PointerBytes() const { return width_ == Width::k64 ? 8 : 4; }
    uc_struct* engine() const { return uc_; }

    // Page-aligned mappings; false when Unicorn refuses (overlap, no memory).
    bool Map(uint64_t address, uint64_t size, uint32_t prot);
    bool Unmap(uint64_t address, uint64_t size);
    bool Protect(uint64_t address, uint64_t size, uint32_t prot);

    // Host-side access, no hooks run; false when a byte is not mapped.
    bool Read(uint64_t address, void* out, size_t bytes) const;
    bool Write(uint64_t address, const void* in, size_t bytes);
    bool IsMapped(uint64_t address) const;

    uint64_t Get(Reg reg) const;
    void Set(Reg reg, uint64_t value);

    // Runs guest code from start until the PC reaches until, or the run is
    // stopped (a hook asked for it) or faults. Runs nest: a hook may start one.
    bool Run(uint64_t start, uint64_t until, std::string* error);
    void Stop();

  private:
    Width width_;
    uc_struct* uc_ = nullptr;
};

}  // namespace kyt::kernelrun
