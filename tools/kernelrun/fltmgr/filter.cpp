// FltRegisterFilter, FltStartFiltering and FltUnregisterFilter: the
// registration is read and checked field by field, filtering attaches the
// instances, unregistering disconnects the clients and tears instances down.
#include <set>

#include "tools/kernelrun/fltmgr/filter.h"
#include "tools/kernelrun/fltmgr/layouts.h"
#include "tools/kernelrun/fltmgr/volumes.h"
#include "tools/kernelrun/model/format.h"
#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"
#include "tools/kernelrun/model/status.h"
#include "tools/kernelrun/model/threads.h"

namespace kyt::kernelrun {
namespace {

constexpr uint8_t kOperationEnd = 0x80;
constexpr int kMaxOperations = 64;
constexpr uint32_t kTeardownFilterUnload = 0x2;

uint64_t RegistrationBytes(Width width, uint16_t version) {
    const bool wide = width == Width::k64;
    switch (version) {
        case 0x0200:
            return wide ? 88 : 48;
        case 0x0201:
            return wide ? 96 : 52;
        case 0x0202:
            return wide ? 104 : 56;
        case 0x0203:
            return wide ? 112 : 60;
        default:
            return 0;
    }
}

bool ValidMajor(uint8_t major) {
    return major <= 0x1B || major >= 0xEC;
}

bool Callback(Machine& m, uint64_t address, const char* what) {
    if (address == 0 || m.InCode(address))
        return true;
    m.Violation(std::string("FltRegisterFilter: the ") + what + " callback lies outside the code");
    return false;
}

bool ReadOperations(Machine& m, uint64_t list, FilterState& f) {
    const FltLayout& l = FltLayoutFor(m.width());
    std::set<uint8_t> seen;
    for (int i = 0; i < kMaxOperations; ++i) {
        const uint64_t at = list + static_cast<uint64_t>(i) * l.opBytes;
        std::vector<uint8_t> raw(l.opBytes);
        if (!m.CheckedRead(at, raw.data(), raw.size(), "FltRegisterFilter operations"))
            return false;
        OperationRegistration op;
        op.major = raw[0];
        if (op.major == kOperationEnd)
            return true;
        op.flags = m.ReadU32(at + l.opFlags);
        op.pre = m.ReadPointer(at + l.opPre);
        op.post = m.ReadPointer(at + l.opPost);
        if (!ValidMajor(op.major) || !seen.insert(op.major).second) {
            m.Violation("FltRegisterFilter: operation " + std::to_string(op.major) +
                        " is unknown or registered twice");
            return false;
        }
        if ((op.flags & ~0xFu) != 0 || m.ReadPointer(at + l.opReserved) != 0) {
            m.Violation("FltRegisterFilter: operation " + std::to_string(op.major) +
                        " has unknown flags or a non-zero reserved field");
            return false;
        }
        if (!Callback(m, op.pre, "pre-operation") || !Callback(m, op.post, "post-operation"))
            return false;
        f.operations.push_back(op);
    }
    m.Violation("FltRegisterFilter: the operation list has no IRP_MJ_OPERATION_END");
    return false;
}

bool ReadRegistration(Machine& m, uint64_t reg, FilterState& f) {
    const FltLayout& l = FltLayoutFor(m.width());
    uint8_t head[8] = {};
    if (reg == 0 || !m.CheckedRead(reg, head, sizeof head, "FltRegisterFilter")) {
        m.Violation("FltRegisterFilter without a registration");
        return false;
    }
    const uint16_t size = static_cast<uint16_t>(head[0] | head[1] << 8);
    f.version = static_cast<uint16_t>(head[2] | head[3] << 8);
    f.flags = m.ReadU32(reg + 4);
    const uint64_t expected = RegistrationBytes(m.width(), f.version);
    if (expected == 0 || size != expected) {
        m.Violation("FltRegisterFilter: version " + Hex(f.version) + " with Size " +
                    std::to_string(size));
        return false;
    }
    std::vector<uint8_t> all(size);
    if (!m.CheckedRead(reg, all.data(), size, "FltRegisterFilter"))
        return false;
    if ((f.flags & ~0xFu) != 0 || m.ReadPointer(reg + 8) != 0) {
        m.Violation("FltRegisterFilter: unknown flags or a context registration (not modelled)");
        return false;
    }
    f.unload = m.ReadPointer(reg + l.regUnload);
    f.instanceSetup = m.ReadPointer(reg + l.regSetup);
    f.queryTeardown = m.ReadPointer(reg + l.regQueryTeardown);
    f.teardownStart = m.ReadPointer(reg + l.regTeardownStart);
    f.teardownComplete = m.ReadPointer(reg + l.regTeardownComplete);
    for (uint64_t name = l.regGenerateName; name < size; name += m.pointerBytes()) {
        if (name != l.regTransaction && m.ReadPointer(reg + name) != 0) {
            m.Violation("FltRegisterFilter: name provider callbacks are not modelled");
            return false;
        }
    }
    if (!Callback(m, f.unload, "unload") || !Callback(m, f.instanceSetup, "instance setup") ||
        !Callback(m, f.queryTeardown, "query teardown") ||
        !Callback(m, f.teardownStart, "teardown start") ||
        !Callback(m, f.teardownComplete, "teardown complete"))
        return false;
    const uint64_t list = m.ReadPointer(reg + l.regOperations);
    return list == 0 || ReadOperations(m, list, f);
}

bool IsFilter(Machine& m, uint64_t handle, const char* routine) {
    if (m.flt.filter.registered && handle == m.flt.filter.handle)
        return true;
    m.Violation(std::string(routine) + " with a filter that is not registered");
    return false;
}

void FltRegisterFilter(Machine& m, ImportCall& call) {
    if (m.flt.filter.registered) {
        m.Violation("FltRegisterFilter called a second time");
        return;
    }
    if (call.Arg(0) != m.kernel.driverObject) {
        m.Violation("FltRegisterFilter with a driver object that is not this driver's");
        return;
    }
    FilterState f;
    if (!ReadRegistration(m, call.Arg(1), f))
        return;
    f.handle = m.NewOpaque();
    f.driverObject = call.Arg(0);
    if (!m.CheckedWrite(call.Arg(2), &f.handle, m.pointerBytes(), "FltRegisterFilter"))
        return;
    f.registered = true;
    m.flt.filter = f;
    call.Return(status::kSuccess);
}

void FltStartFiltering(Machine& m, ImportCall& call) {
    if (!IsFilter(m, call.Arg(0), "FltStartFiltering"))
        return;
    if (m.flt.filter.started) {
        m.Violation("FltStartFiltering called a second time");
        return;
    }
    m.flt.filter.started = true;
    call.Return(status::kSuccess);
    SetUpAllInstances(m);
}

void TearDownInstances(Machine& m) {
    const FltLayout& l = FltLayoutFor(m.width());
    for (VolumeState& v : m.flt.volumes) {
        if (v.instance != 0) {
            for (uint64_t callback : {m.flt.filter.teardownStart, m.flt.filter.teardownComplete}) {
                if (callback == 0 || m.halted())
                    continue;
                const uint64_t related = m.AllocateSystem(l.relBytes);
                m.WriteU16(related, static_cast<uint16_t>(l.relBytes));
                m.WritePointer(related + l.relFilter, m.flt.filter.handle);
                m.WritePointer(related + l.relVolume, v.volume);
                m.WritePointer(related + l.relInstance, v.instance);
                CallbackContext context(m, kSystemProcessId, kPassiveLevel, "instance teardown");
                context.Call(callback, {related, kTeardownFilterUnload});
                m.FreeSystem(related);
            }
        }
        v.instance = 0;
        v.setupCalled = false;
    }
}

void FltUnregisterFilter(Machine& m, ImportCall& call) {
    if (!IsFilter(m, call.Arg(0), "FltUnregisterFilter"))
        return;
    DisconnectAllClients(m);
    if (m.halted())
        return;
    TearDownInstances(m);
    m.flt.filter.registered = false;
    m.flt.filter.started = false;
    m.flt.filter.handle = 0;
}

}  // namespace

bool IsRegisteredFilter(Machine& m, uint64_t handle, const char* routine) {
    return IsFilter(m, handle, routine);
}

void AddFilterImports(std::vector<ImportSpec>& out) {
    const char* f = "FLTMGR.SYS";
    out.push_back({f, "FltRegisterFilter", Conv::kStdcall, 3, kPassiveLevel, Failure::kStatus,
                   FltRegisterFilter});
    out.push_back({f, "FltStartFiltering", Conv::kStdcall, 1, kPassiveLevel, Failure::kStatus,
                   FltStartFiltering});
    out.push_back({f, "FltUnregisterFilter", Conv::kStdcall, 1, kPassiveLevel, Failure::kCannot,
                   FltUnregisterFilter});
}

}  // namespace kyt::kernelrun
