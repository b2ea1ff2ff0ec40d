// The process's table of host windows: which thread's queue each window id belongs to, so
// PostMessage and SendMessage from any thread reach it.
#pragma once

#include <memory>

#include "kit/host/window/message_queue.h"
#include "kit/platform.h"

namespace kyt::kit::host {

void AddWindowQueue(kit::WindowId id, std::shared_ptr<MessageQueue> queue);
void RemoveWindowQueue(kit::WindowId id);
// Null when no live window has the id.
std::shared_ptr<MessageQueue> WindowQueue(kit::WindowId id);

}  // namespace kyt::kit::host
