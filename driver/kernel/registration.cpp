// The registration record: five operations in their fixed order, all through
// the same pre- and post-operation callbacks, no contexts.
#include "driver/kernel/layer.h"

namespace kyt::kernel {
namespace {

constexpr FLT_OPERATION_REGISTRATION Operation(UCHAR major) {
    return FLT_OPERATION_REGISTRATION{major, 0, PreOperationCallback, PostOperationCallback,
                                      nullptr};
}

constexpr FLT_OPERATION_REGISTRATION kOperations[] = {
    Operation(core::IRP_MJ_CREATE),
    Operation(core::IRP_MJ_WRITE),
    Operation(core::IRP_MJ_SET_INFORMATION),
    Operation(core::IRP_MJ_SET_SECURITY),
    Operation(core::IRP_MJ_READ),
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
