// The pre- and post-operation callbacks: facts from the callback data, the
// core's decision, and the refusal written into the request (or, for a file
// opened by its ID, the open cancelled once the file's name is known).
#include "driver/kernel/file_name.h"
#include "driver/kernel/layer.h"
#include "driver/kernel/request_facts.h"

using kyt::kernel::Layer;

namespace {

// The completion context of a create decided after the file system opened it.
constexpr char kDecideAfterCreate = 0;

void Refuse(FLT_CALLBACK_DATA* data) {
    data->IoStatus.u.Status = STATUS_ACCESS_DENIED;
    data->IoStatus.Information = 0;
}

// The names a decision needs: the request's, and where a rename or link goes as
// the Filter Manager says, whatever form the caller wrote (without an answer the
// caller's text is judged by the drive map). False: the request passes.
bool Named(FLT_CALLBACK_DATA* data, const FLT_RELATED_OBJECTS* objects,
           kyt::core::RequestFacts* facts, kyt::kernel::NormalizedName* name,
           kyt::kernel::DestinationName* destination) {
    if (!name->Query(data))
        return false;
    facts->name = name->Bytes();
    facts->nameLength = name->Length();
    if (facts->renamePresent && destination->Query(data, *objects)) {
        facts->renameTarget = destination->Units();
        facts->renameTargetLength = destination->Length();
        facts->renameTargetNormalized = true;
    }
    return true;
}

bool Denied(const kyt::core::RequestFacts& facts) {
    return kyt::core::PreOperation(Layer().state, facts) == kyt::core::kPreOpComplete;
}

void DecideAfterCreate(FLT_CALLBACK_DATA* data, const FLT_RELATED_OBJECTS* objects) {
    kyt::core::RequestFacts facts;
    kyt::kernel::ReadRequestFacts(*data, *objects, &facts);
    facts.fileObjectValid = true;
    kyt::kernel::NormalizedName name;
    kyt::kernel::DestinationName destination;
    if (!Named(data, objects, &facts, &name, &destination) || !Denied(facts))
        return;
    FltCancelFileOpen(objects->Instance, objects->FileObject);
    Refuse(data);
}

}  // namespace

extern "C" FLT_PREOP_CALLBACK_STATUS KYT_NTAPI PreOperationCallback(
    FLT_CALLBACK_DATA* data, const FLT_RELATED_OBJECTS* objects, void** completionContext) {
    // Requests of user programs arrive at PASSIVE_LEVEL; above it the system pages
    // or flushes, and the decision's routines may not run there.
    if (kyt::kernel::CurrentIrql() != PASSIVE_LEVEL)
        return FLT_PREOP_SUCCESS_WITH_CALLBACK;
    kyt::core::DriverState& state = Layer().state;
    kyt::core::RequestFacts facts;
    kyt::kernel::ReadRequestFacts(*data, *objects, &facts);
    if (facts.pagingIo)
        return FLT_PREOP_SUCCESS_WITH_CALLBACK;
    // The flags, pending set and protection first; the file object only then.
    if (!kyt::core::PreOperationWanted(state, facts.majorFunction, facts.parameter, true,
                                       facts.processId, facts.pagingIo, facts.topLevelIrp)) {
        return FLT_PREOP_SUCCESS_WITH_CALLBACK;
    }
    facts.fileObjectValid = kyt::kernel::FileObjectValid(*objects);
    if (!facts.fileObjectValid)
        return FLT_PREOP_SUCCESS_WITH_CALLBACK;
    // The paging file's I/O serves page faults: the core's paged tables must not fault
    // there, and the name of that file is not to be queried.
    if (FsRtlIsPagingFile(objects->FileObject) != 0)
        return FLT_PREOP_SUCCESS_WITH_CALLBACK;
    kyt::kernel::NormalizedName name;
    kyt::kernel::DestinationName destination;
    if (!Named(data, objects, &facts, &name, &destination)) {
        // Opened by its ID, a file has no name before the file system opens it.
        if (facts.majorFunction == kyt::core::IRP_MJ_CREATE &&
            (facts.parameter & FILE_OPEN_BY_FILE_ID) != 0) {
            *completionContext = const_cast<char*>(&kDecideAfterCreate);
        }
        return FLT_PREOP_SUCCESS_WITH_CALLBACK;
    }
    if (!Denied(facts))
        return FLT_PREOP_SUCCESS_WITH_CALLBACK;
    Refuse(data);
    return FLT_PREOP_COMPLETE;
}

extern "C" FLT_POSTOP_CALLBACK_STATUS KYT_NTAPI
PostOperationCallback(FLT_CALLBACK_DATA* data, const FLT_RELATED_OBJECTS* objects,
                      void* completionContext, ULONG flags) {
    // A post-create runs at PASSIVE_LEVEL on the creating thread.
    if (completionContext == &kDecideAfterCreate && (flags & FLTFL_POST_OPERATION_DRAINING) == 0 &&
        NT_SUCCESS(data->IoStatus.u.Status)) {
        DecideAfterCreate(data, objects);
    }
    return kyt::core::PostOperation(Layer().state);
}
