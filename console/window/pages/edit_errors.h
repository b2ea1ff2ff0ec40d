// What a refused task change says to the administrator.
#pragma once

#include <string>

#include "admin/task_edit.h"

namespace kyt::console {

// Empty for a change that was made.
std::u16string EditErrorText(const admin::EditResult& result);

}  // namespace kyt::console
