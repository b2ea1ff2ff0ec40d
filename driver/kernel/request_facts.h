// FLT_CALLBACK_DATA -> the core's request facts (everything but the name).
#pragma once

#include "driver/core/core.h"
#include "driver/kernel/api/kernel_api.h"

namespace kyt::kernel {

// The cheap facts: major function, options word or information class, the
// rename or link buffer, the requesting process, volume, paging and top-level
// flags. fileObjectValid is left false; FileObjectValid tells it, after the
// first early exits.
void ReadRequestFacts(FLT_CALLBACK_DATA& data, const FLT_RELATED_OBJECTS& objects,
                      core::RequestFacts* facts);

// The file object and its name buffer and device object are present and mapped.
bool FileObjectValid(const FLT_RELATED_OBJECTS& objects);

}  // namespace kyt::kernel
