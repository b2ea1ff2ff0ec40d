// Between a window's automation socket and the window's own thread: the socket's thread
// hands each request to the thread's queue and waits for its answer; the window thread
// runs it through the kit's automation calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/host/automation/ui_server.h"
#include "kit/host/window/message_queue.h"
#include "kit/platform.h"

namespace kyt::kit::host {

class HostWindow;

// Longest wait for the window's thread; a click's handler may show a message box first.
constexpr int kUiWindowAnswerMs = 20000;

UiExecutor MakeWindowExecutor(std::shared_ptr<MessageQueue> queue, kit::WindowId id);

// On the window's thread. Requests: controls | click NAME | type NAME TEXT |
// select LIST N | drop WINPATH... | shot | close; 87 for anything else or a wrong number of
// words.
UiReply RunUiRequest(HostWindow& window, const std::vector<std::string>& words);

}  // namespace kyt::kit::host
