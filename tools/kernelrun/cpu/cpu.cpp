#include "tools/kernelrun/cpu/cpu.h"

#include <unicorn/unicorn.h>

#include <cstdlib>

namespace kyt::kernelrun {
namespace {

int RegId(Width width, Reg reg) {
    const bool wide = width == Width::k64;
    switch (reg) {
        case Reg::kAx:
            return wide ? UC_X86_REG_RAX : UC_X86_REG_EAX;
        case Reg::kBx:
            return wide ? UC_X86_REG_RBX : UC_X86_REG_EBX;
        case Reg::kCx:
            return wide ? UC_X86_REG_RCX : UC_X86_REG_ECX;
        case Reg::kDx:
            return wide ? UC_X86_REG_RDX : UC_X86_REG_EDX;
        case Reg::kSi:
            return wide ? UC_X86_REG_RSI : UC_X86_REG_ESI;
        case Reg::kDi:
            return wide ? UC_X86_REG_RDI : UC_X86_REG_EDI;
        case Reg::kBp:
            return wide ? UC_X86_REG_RBP : UC_X86_REG_EBP;
        case Reg::kSp:
            return wide ? UC_X86_REG_RSP : UC_X86_REG_ESP;
        case Reg::kR8:
            return UC_X86_REG_R8;
        case Reg::kR9:
            return UC_X86_REG_R9;
        case Reg::kR10:
            return UC_X86_REG_R10;
        case Reg::kR11:
            return UC_X86_REG_R11;
        case Reg::kR12:
            return UC_X86_REG_R12;
        case Reg::kR13:
            return UC_X86_REG_R13;
        case Reg::kR14:
            return UC_X86_REG_R14;
        case Reg::kR15:
            return UC_X86_REG_R15;
        case Reg::kIp:
            return wide ? UC_X86_REG_RIP : UC_X86_REG_EIP;
        case Reg::kFlags:
            return wide ? UC_X86_REG_RFLAGS : UC_X86_REG_EFLAGS;
    }
    return UC_X86_REG_INVALID;
}

uint32_t UcProt(uint32_t prot) {
    uint32_t p = UC_PROT_NONE;
    if ((prot & kProtRead) != 0)
        p |= UC_PROT_READ;
    if ((prot & kProtWrite) != 0)
        p |= UC_PROT_WRITE;
    if ((prot & kProtExec) != 0)
        p |= UC_PROT_EXEC;
    return p;
}

}  // namespace

Cpu::Cpu(Width width) : width_(width) {
    if (uc_open(UC_ARCH_X86, width == Width::k64 ? UC_MODE_64 : UC_MODE_32, &uc_) != UC_ERR_OK)
        std::abort();  // only without memory: nothing can run
}

Cpu::~Cpu() {
    uc_close(uc_);
}

bool Cpu::Map(uint64_t address, uint64_t size, uint32_t prot) {
    return uc_mem_map(uc_, address, size, UcProt(prot)) == UC_ERR_OK;
}

bool Cpu::Unmap(uint64_t address, uint64_t size) {
    return uc_mem_unmap(uc_, address, size) == UC_ERR_OK;
}

bool Cpu::Protect(uint64_t address, uint64_t size, uint32_t prot) {
    return uc_mem_protect(uc_, address, size, UcProt(prot)) == UC_ERR_OK;
}

bool Cpu::Read(uint64_t address, void* out, size_t bytes) const {
    return bytes == 0 || uc_mem_read(uc_, address, out, bytes) == UC_ERR_OK;
}

bool Cpu::Write(uint64_t address, const void* in, size_t bytes) {
    return bytes == 0 || uc_mem_write(uc_, address, in, bytes) == UC_ERR_OK;
}

bool Cpu::IsMapped(uint64_t address) const {
    uint8_t byte = 0;
    return uc_mem_read(uc_, address, &byte, 1) == UC_ERR_OK;
}

uint64_t Cpu::Get(Reg reg) const {
    uint64_t value = 0;
    uc_reg_read(uc_, RegId(width_, reg), &value);
    return width_ == Width::k64 ? value : value & 0xFFFFFFFFu;
}

void Cpu::Set(Reg reg, uint64_t value) {
    if (width_ == Width::k32)
        value &= 0xFFFFFFFFu;
    uc_reg_write(uc_, RegId(width_, reg), &value);
}

bool Cpu::Run(uint64_t start, uint64_t until, std::string* error) {
    uc_err err = uc_emu_start(uc_, start, until, 0, 0);
    if (err == UC_ERR_OK)
        return true;
    if (error != nullptr)
        *error = uc_strerror(err);
    return false;
}

void Cpu::Stop() {
    uc_emu_stop(uc_);
}

}  // namespace kyt::kernelrun
