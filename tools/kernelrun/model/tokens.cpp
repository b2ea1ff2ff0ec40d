// Processes looked up by id, their primary tokens and the one question asked of
// a token (does it hold the Administrators group, enabled); every reference the
// driver takes is counted and must be given back.
#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"
#include "tools/kernelrun/model/status.h"
#include "tools/kernelrun/model/threads.h"

namespace kyt::kernelrun {
namespace {

constexpr uint64_t kPageSize = 0x1000;

void Take(Machine& m, uint64_t object, ObjectKind kind, uint32_t processId) {
    ObjectReference& r = m.kernel.references[object];
    if (r.count == 0) {
        r.kind = kind;
        r.processId = processId;
        r.takenAt = m.CallSite();
    }
    ++r.count;
}

ProcessState* ProcessOfObject(Machine& m, uint64_t object) {
    for (auto& [id, p] : m.kernel.processes) {
        if (p.object != 0 && p.object == object)
            return &p;
    }
    return nullptr;
}

// A token is opaque to drivers: an address of the object region, never mapped.
uint64_t TokenOf(Machine& m, ProcessState& p) {
    if (p.token == 0) {
        if (m.kernel.nextObject == 0)
            m.kernel.nextObject = m.layout().objectBase + 0x10000;
        p.token = m.kernel.nextObject;
        m.kernel.nextObject += 2 * kPageSize;
    }
    return p.token;
}

void PsLookupProcessByProcessId(Machine& m, ImportCall& call) {
    const auto id = static_cast<uint32_t>(call.Arg(0));
    ProcessState* p = FindProcess(m, id);
    if (p == nullptr || p->object == 0 || p->terminated) {
        call.Return(status::kInvalidCid);
        return;
    }
    if (!m.CheckedWrite(call.Arg(1), &p->object, m.pointerBytes(), "PsLookupProcessByProcessId"))
        return;
    Take(m, p->object, ObjectKind::kProcess, id);
    call.Return(status::kSuccess);
}

void PsReferencePrimaryToken(Machine& m, ImportCall& call) {
    ProcessState* p = ProcessOfObject(m, call.Arg(0));
    if (p == nullptr) {
        m.Violation("PsReferencePrimaryToken of an address that is no process object");
        return;
    }
    const uint64_t token = TokenOf(m, *p);
    Take(m, token, ObjectKind::kToken, p->id);
    call.Return(token);
}

const ObjectReference* Held(Machine& m, uint64_t object, const char* routine) {
    auto it = m.kernel.references.find(object);
    if (it == m.kernel.references.end() || it->second.count <= 0) {
        m.Violation(std::string(routine) + " of an object the driver holds no reference to");
        return nullptr;
    }
    return &it->second;
}

void SeTokenIsAdmin(Machine& m, ImportCall& call) {
    const ObjectReference* r = Held(m, call.Arg(0), "SeTokenIsAdmin");
    if (r == nullptr)
        return;
    if (r->kind != ObjectKind::kToken) {
        m.Violation("SeTokenIsAdmin of an object that is no token");
        return;
    }
    const ProcessState* p = FindProcess(m, r->processId);
    call.Return(p != nullptr && p->administrator ? 1 : 0);
}

void ObfDereferenceObject(Machine& m, ImportCall& call) {
    if (Held(m, call.Arg(0), "ObfDereferenceObject") == nullptr)
        return;
    auto it = m.kernel.references.find(call.Arg(0));
    if (--it->second.count == 0)
        m.kernel.references.erase(it);
    call.Return(0);
}

void PsDereferencePrimaryToken(Machine& m, ImportCall& call) {
    const ObjectReference* r = Held(m, call.Arg(0), "PsDereferencePrimaryToken");
    if (r != nullptr && r->kind != ObjectKind::kToken) {
        m.Violation("PsDereferencePrimaryToken of an object that is no token");
        return;
    }
    if (r != nullptr)
        ObfDereferenceObject(m, call);
}

}  // namespace

void AddTokenImports(std::vector<ImportSpec>& out) {
    const char* k = "ntoskrnl.exe";
    out.push_back({k, "PsLookupProcessByProcessId", Conv::kStdcall, 2, kApcLevel, Failure::kStatus,
                   PsLookupProcessByProcessId});
    out.push_back({k, "PsReferencePrimaryToken", Conv::kStdcall, 1, kPassiveLevel, Failure::kCannot,
                   PsReferencePrimaryToken});
    out.push_back({k, "PsDereferencePrimaryToken", Conv::kStdcall, 1, kPassiveLevel,
                   Failure::kCannot, PsDereferencePrimaryToken});
    out.push_back(
        {k, "SeTokenIsAdmin", Conv::kStdcall, 1, kPassiveLevel, Failure::kCannot, SeTokenIsAdmin});
    out.push_back({k, "ObfDereferenceObject", Conv::kFastcall, 1, kDispatchLevel, Failure::kCannot,
                   ObfDereferenceObject});
}

}  // namespace kyt::kernelrun
