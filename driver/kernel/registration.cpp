// The registration record: six operations in their fixed order, all through
// the same pre- and post-operation callbacks, no contexts.
#include "driver/kernel/layer.h"

namespace kyt::kernel {
namespace {

constexpr FLT_OPERATION_REGISTRATION Operation(UCHAR major, ULONG flags = 0) {
    return FLT_OPERATION_REGISTRATION{major, flags, PreOperationCallback, PostOperationCallback,
                                      nullptr};
}

// Paging I/O is never decided: its writes carry what was already judged at the
// cached or mapped write, and it runs where the decision's routines may not.
// Mapped views are judged as their section is made.
constexpr FLT_OPERATION_REGISTRATION kOperations[] = {
    Operation(core::IRP_MJ_CREATE),
    Operation(core::IRP_MJ_WRITE, FLTFL_OPERATION_REGISTRATION_SKIP_PAGING_IO),
    Operation(core::IRP_MJ_SET_INFORMATION),
    Operation(core::IRP_MJ_SET_SECURITY),
    Operation(core::IRP_MJ_READ, FLTFL_OPERATION_REGISTRATION_SKIP_PAGING_IO),
    Operation(core::IRP_MJ_ACQUIRE_FOR_SECTION_SYNCHRONIZATION),
    FLT_OPERATION_REGISTRATION{IRP_MJ_OPERATION_END, 0, nullptr, nullptr, nullptr},
};

constexpr FLT_REGISTRATION kRegistration = {
    sizeof(FLT_REGISTRATION),
    FLT_REGISTRATION_VERSION_0202,
    0,
    nullptr,
    kOperations,
    FilterUnload,
    InstanceSetup,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

const FLT_REGISTRATION& FilterRegistration() {
    return kRegistration;
}

}  // namespace kyt::kernel
