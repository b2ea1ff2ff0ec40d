// Routines a callback calls about its own request: the process that sent it,
// and FltCancelFileOpen in the post-create callback.
#include "tools/kernelrun/fltmgr/volumes.h"
#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"
#include "tools/kernelrun/model/status.h"
#include "tools/kernelrun/model/threads.h"

namespace kyt::kernelrun {
namespace {

LiveRequest* Live(Machine& m, uint64_t data, const char* routine) {
    auto it = m.flt.requests.find(data);
    if (it != m.flt.requests.end())
        return &it->second;
    m.Violation(std::string(routine) + " with callback data the model is not delivering");
    return nullptr;
}

void GetRequestorProcess(Machine& m, ImportCall& call) {
    if (const LiveRequest* r = Live(m, call.Arg(0), "FltGetRequestorProcess")) {
        const ProcessState* p = FindProcess(m, r->requestor);
        call.Return(p != nullptr ? p->object : 0);
    }
}

void GetRequestorProcessId(Machine& m, ImportCall& call) {
    if (const LiveRequest* r = Live(m, call.Arg(0), call.spec().name))
        call.Return(r->requestor);
}

void CancelFileOpen(Machine& m, ImportCall& call) {
    for (auto& [data, r] : m.flt.requests) {
        if (r.fileObject != call.Arg(1))
            continue;
        if (r.preCreate || m.flt.volumes[r.volume].instance != call.Arg(0)) {
            m.Violation("FltCancelFileOpen outside a post-create callback of its instance");
            return;
        }
        r.cancelled = true;
        return;
    }
    m.Violation("FltCancelFileOpen of a file object no create is delivering");
}

}  // namespace

void AddCallbackImports(std::vector<ImportSpec>& out) {
    const char* f = "FLTMGR.SYS";
    out.push_back({f, "FltGetRequestorProcess", Conv::kStdcall, 1, kDispatchLevel, Failure::kCannot,
                   GetRequestorProcess});
    out.push_back({f, "FltGetRequestorProcessId", Conv::kStdcall, 1, kDispatchLevel,
                   Failure::kCannot, GetRequestorProcessId});
    out.push_back({f, "FltGetRequestorProcessIdEx", Conv::kStdcall, 1, kDispatchLevel,
                   Failure::kCannot, GetRequestorProcessId});
    out.push_back({f, "FltCancelFileOpen", Conv::kStdcall, 2, kPassiveLevel, Failure::kCannot,
                   CancelFileOpen});
}

}  // namespace kyt::kernelrun
