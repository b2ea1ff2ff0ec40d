// The pre- and post-operation callbacks: facts from the callback data, the
// core's decision, and the refusal written into the request.
#include "driver/kernel/file_name.h"
#include "driver/kernel/layer.h"
#include "driver/kernel/request_facts.h"

using kyt::kernel::Layer;

extern "C" FLT_PREOP_CALLBACK_STATUS KYT_NTAPI
PreOperationCallback(FLT_CALLBACK_DATA* data, const FLT_RELATED_OBJECTS* objects, void**) {
    kyt::core::DriverState& state = Layer().state;
    kyt::core::RequestFacts facts;
    kyt::kernel::ReadRequestFacts(*data, *objects, &facts);
    // The flags, pending set and protection first; the file object only then.
    if (!kyt::core::PreOperationWanted(state, facts.majorFunction, facts.parameter, true,
                                       facts.processId, facts.pagingIo)) {
        return FLT_PREOP_SUCCESS_WITH_CALLBACK;
    }
    facts.fileObjectValid = kyt::kernel::FileObjectValid(*objects);
    if (!facts.fileObjectValid)
        return FLT_PREOP_SUCCESS_WITH_CALLBACK;
    // The paging file's I/O serves page faults: the core's paged tables must not fault
    // there, and the name of that file is not to be queried.
    if (FsRtlIsPagingFile(objects->FileObject))
        return FLT_PREOP_SUCCESS_WITH_CALLBACK;
    kyt::kernel::NormalizedName name;
    if (!name.Query(data))
        return FLT_PREOP_SUCCESS_WITH_CALLBACK;
    facts.name = name.Bytes();
    facts.nameLength = name.Length();
    if (kyt::core::PreOperation(state, facts) != kyt::core::kPreOpComplete)
        return FLT_PREOP_SUCCESS_WITH_CALLBACK;
    data->IoStatus.u.Status = STATUS_ACCESS_DENIED;
    data->IoStatus.Information = 0;
    return FLT_PREOP_COMPLETE;
}

extern "C" FLT_POSTOP_CALLBACK_STATUS KYT_NTAPI PostOperationCallback(FLT_CALLBACK_DATA*,
                                                                      const FLT_RELATED_OBJECTS*,
                                                                      void*, ULONG) {
    return kyt::core::PostOperation(Layer().state);
}
