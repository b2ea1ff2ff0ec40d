// ERESOURCE locks and critical regions, checked as Driver Verifier does: a lock
// is taken inside a critical region, released by a holder, deleted when free;
// a wait that could never end (the model runs one thread at a time) is a fault.
#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"
#include "tools/kernelrun/model/threads.h"

namespace kyt::kernelrun {
namespace {

// Finds the state kept for the lock at this address. Null means the violation has already been
// reported, so callers just return.
ResourceState* Live(Machine& m, uint64_t address, const char* routine) {
    auto it = m.kernel.resources.find(address);
    if (it != m.kernel.resources.end())
        return &it->second;
    m.Violation(std::string(routine) + " on an ERESOURCE that is not initialized");
    return nullptr;
}

// Normal kernel APCs are held off by a critical region or by running at APC level or above.
// Otherwise one could suspend the thread while it owns the lock, leaving others stuck. Both
// acquire routines ask this even when the caller does not want to wait.
bool MayWait(Machine& m, const char* routine) {
    if (CurrentThread(m).criticalRegion > 0 || m.kernel.irql >= kApcLevel)
        return true;
    m.Violation(std::string(routine) + " with normal kernel APCs enabled (no critical region)");
    return false;
}

int SharedHolds(const ResourceState& r, uint32_t thread) {
    auto it = r.shared.find(thread);
    return it == r.shared.end() ? 0 : it->second;
}

// Counts holders apart from the given thread; 0 leaves nobody out, since 0 in exclusiveOwner means
// no owner. Callers only compare the result with zero.
int OtherHolders(const ResourceState& r, uint32_t thread) {
    int others = r.exclusiveOwner != 0 && r.exclusiveOwner != thread ? 1 : 0;
    for (const auto& [holder, holds] : r.shared) {
        if (holder != thread && holds > 0)
            ++others;
    }
    return others;
}

// A heap address needs a block that is non-paged and not freed; outside the heap, only an address
// in the image passes, as for a lock kept in a global variable.
bool NonPagedPlace(Machine& m, uint64_t address) {
    if (m.heap().Contains(address)) {
        const Block* block = m.heap().Near(address);
        return block != nullptr && !block->paged && !block->freed;
    }
    return m.InImage(address);
}

void Initialize(Machine& m, ImportCall& call) {
    const uint64_t address = call.Arg(0);
    // The success status is set first, so the paths that report a violation return a value too.
    call.Return(0);
    if (address % 8 != 0 || !NonPagedPlace(m, address)) {
        m.Violation("an ERESOURCE must lie in non-paged memory, 8-byte aligned");
        return;
    }
    // State is keyed by address, so a second initialization would otherwise act on a lock whose
    // holders are still recorded.
    if (m.kernel.resources.count(address) != 0) {
        m.Violation("ExInitializeResourceLite on an ERESOURCE already initialized");
        return;
    }
    // Indexing creates the entry, and from here on Live accepts the address.
    m.kernel.resources[address].initializedAt = m.CallSite();
}

void Delete(Machine& m, ImportCall& call) {
    call.Return(0);
    ResourceState* r = Live(m, call.Arg(0), "ExDeleteResourceLite");
    if (r == nullptr)
        return;
    if (r->exclusiveOwner != 0 || OtherHolders(*r, 0) > 0) {
        m.Violation("ExDeleteResourceLite on an ERESOURCE that is held");
        return;
    }
    // With the entry gone, later use of the address is reported by Live, and the address can be
    // initialized anew.
    m.kernel.resources.erase(call.Arg(0));
}

void AcquireShared(Machine& m, ImportCall& call) {
    // Wait is a BOOLEAN, so only the low byte of the argument counts; the rest of its slot may
    // hold leftovers.
    const bool wait = (call.Arg(1) & 0xFF) != 0;
    ResourceState* r = Live(m, call.Arg(0), "ExAcquireResourceSharedLite");
    if (r == nullptr || !MayWait(m, "ExAcquireResourceSharedLite"))
        return;
    const uint32_t me = CurrentThread(m).id;
    if (r->exclusiveOwner == me) {
        ++r->exclusiveCount;  // the exclusive owner's shared request recurses
        call.Return(1);
        return;
    }
    // Only another thread's exclusive hold stands in the way; shared holders never block each
    // other. With Wait false this is ordinary contention and the caller gets FALSE.
    if (r->exclusiveOwner != 0) {
        if (wait)
            m.Violation("ExAcquireResourceSharedLite would wait forever: thread " +
                        std::to_string(r->exclusiveOwner) + " holds it exclusively");
        call.Return(0);
        return;
    }
    // Holds are counted per thread, so a thread that acquires twice must release twice.
    ++r->shared[me];
    call.Return(1);
}

void AcquireExclusive(Machine& m, ImportCall& call) {
    const bool wait = (call.Arg(1) & 0xFF) != 0;
    ResourceState* r = Live(m, call.Arg(0), "ExAcquireResourceExclusiveLite");
    if (r == nullptr || !MayWait(m, "ExAcquireResourceExclusiveLite"))
        return;
    const uint32_t me = CurrentThread(m).id;
    if (r->exclusiveOwner == me) {
        ++r->exclusiveCount;
        call.Return(1);
        return;
    }
    // The thread would be waiting for its own shared hold to go away. This is tested before other
    // holders and whatever Wait says, so an upgrade is reported even where a try would merely
    // fail.
    if (SharedHolds(*r, me) > 0) {
        m.Violation("ExAcquireResourceExclusiveLite by a thread that holds it shared (deadlock)");
        return;
    }
    if (OtherHolders(*r, me) > 0) {
        if (wait)
            m.Violation(
                "ExAcquireResourceExclusiveLite would wait forever: another thread holds it");
        call.Return(0);
        return;
    }
    // Reached only when no thread holds the lock in either mode.
    r->exclusiveOwner = me;
    r->exclusiveCount = 1;
    call.Return(1);
}

void Release(Machine& m, ImportCall& call) {
    ResourceState* r = Live(m, call.Arg(0), "ExReleaseResourceLite");
    if (r == nullptr)
        return;
    const uint32_t me = CurrentThread(m).id;
    // Ownership is tested first because the owner's shared requests were added to exclusiveCount.
    // One exclusive and one shared acquire make 2; the first release leaves 1 and the lock still
    // owned, the second frees it.
    if (r->exclusiveOwner == me) {
        if (--r->exclusiveCount == 0)
            r->exclusiveOwner = 0;
        return;
    }
    auto it = r->shared.find(me);
    if (it == r->shared.end() || it->second == 0) {
        m.Violation("ExReleaseResourceLite by a thread that does not hold the ERESOURCE");
        return;
    }
    // Erasing at zero leaves only current holders in the map.
    if (--it->second == 0)
        r->shared.erase(it);
}

void IsAcquiredShared(Machine& m, ImportCall& call) {
    ResourceState* r = Live(m, call.Arg(0), "ExIsResourceAcquiredSharedLite");
    if (r == nullptr)
        return;
    const uint32_t me = CurrentThread(m).id;
    // The result is a count and not just a yes or no, and exclusive ownership is included: an
    // owner that acquired exclusively and then shared gets 2, a thread without a hold gets 0.
    call.Return(static_cast<uint64_t>(SharedHolds(*r, me) +
                                      (r->exclusiveOwner == me ? r->exclusiveCount : 0)));
}

void EnterCriticalRegion(Machine& m, ImportCall&) {
    // Regions nest, so this is a count per thread; MayWait is satisfied while it is above zero.
    ++CurrentThread(m).criticalRegion;
}

void LeaveCriticalRegion(Machine& m, ImportCall&) {
    ThreadState& t = CurrentThread(m);
    // Tested before the decrement, so an unmatched leave is reported and the count stays at zero.
    if (t.criticalRegion == 0) {
        m.Violation("KeLeaveCriticalRegion without KeEnterCriticalRegion");
        return;
    }
    --t.criticalRegion;
}

}  // namespace

void AddResourceImports(std::vector<ImportSpec>& out) {
    const char* k = "ntoskrnl.exe";
    out.push_back({k, "ExInitializeResourceLite", Conv::kStdcall, 1, kDispatchLevel,
                   Failure::kStatus, Initialize});
    out.push_back(
        {k, "ExDeleteResourceLite", Conv::kStdcall, 1, kApcLevel, Failure::kCannot, Delete});
    // Contention is what makes a try fail; an exclusive wait always gets the lock.
    out.push_back({k, "ExAcquireResourceSharedLite", Conv::kStdcall, 2, kApcLevel, Failure::kFalse,
                   AcquireShared});
    out.push_back({k, "ExAcquireResourceExclusiveLite", Conv::kStdcall, 2, kApcLevel,
                   Failure::kCannot, AcquireExclusive});
    // Fastcall matters on i686, where the lock's address arrives in a register and not on the
    // stack as for the stdcall routines around it.
    out.push_back({k, "ExReleaseResourceLite", Conv::kFastcall, 1, kDispatchLevel, Failure::kCannot,
                   Release});
    out.push_back({k, "ExIsResourceAcquiredSharedLite", Conv::kStdcall, 1, kDispatchLevel,
                   Failure::kCannot, IsAcquiredShared});
    out.push_back({k, "KeEnterCriticalRegion", Conv::kStdcall, 0, kApcLevel, Failure::kCannot,
                   EnterCriticalRegion});
    out.push_back({k, "KeLeaveCriticalRegion", Conv::kStdcall, 0, kApcLevel, Failure::kCannot,
                   LeaveCriticalRegion});
}

}  // namespace kyt::kernelrun
