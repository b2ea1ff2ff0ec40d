/*
 * Plays the operating system's part in memory: it creates windows, delivers messages to their
 * handlers and decodes pictures from text. Sent messages reach the handler at once, while posted
 * ones wait in a queue until Pump or RunMessageLoop takes them out. Messages are addressed by
 * window id, and Find hides destroyed windows, so a message still queued for one is dropped.
 */
#include "kit/tests/fake_platform.h"

#include <sstream>

namespace kyt::kit::testing {

// The name is read back up to the first blank, so it must be one word and not empty: 18, 18 and x
// give "pic 18 18 x".
std::string FakePictureBytes(int width, int height, const std::string& name) {
    return "pic " + std::to_string(width) + " " + std::to_string(height) + " " + name;
}

FakeWindow::FakeWindow(WindowHandler& handler, const WindowParams& windowParams, WindowId id)
    : params(windowParams), handler_(handler), id_(id), style_(windowParams.style) {}

void FakeWindow::SetClientSize(Size size) {
    // Stored before the message goes out, so that a handler asking for the client size already
    // gets the new one.
    size_ = size;
    Message message;
    message.id = kWmSize;
    handler_.HandleMessage(message);
}

bool FakeWindow::SetSmallIcon(int resourceId) {
    icon = resourceId;
    return true;
}

void FakeWindow::Destroy() {
    if (!alive) {
        return;
    }
    // Cleared first, so a handler that calls Destroy again while handling these messages returns
    // at once. FinalMessage comes last, after both messages.
    alive = false;
    Message message;
    message.id = kWmDestroy;
    handler_.HandleMessage(message);
    message.id = kWmNcDestroy;
    handler_.HandleMessage(message);
    handler_.FinalMessage();
}

intptr_t FakeWindow::DefaultHandling(const Message& message) {
    defaulted.push_back(message.id);
    if (message.id == kWmSysCommand) {
        // The low four bits of a system command are not part of it: 0xF013 is compared as 0xF010.
        const uintptr_t command = message.wParam & 0xFFF0;
        if (command == kScMinimize) {
            Minimize();
        } else if (command == kScClose) {
            // The close request goes through the handler, which may keep the window open; it is
            // destroyed only if the message comes back here as kWmClose.
            Message close;
            close.id = kWmClose;
            return handler_.HandleMessage(close);
        }
    } else if (message.id == kWmClose) {
        Destroy();
    }
    return 0;
}

std::unique_ptr<Picture> FakePlatform::DecodePicture(std::string_view bytes) {
    // Counted before parsing, so failed attempts count too.
    ++decodes;
    std::istringstream in{std::string(bytes)};
    std::string word;
    int width = 0;
    int height = 0;
    std::string name;
    if (!(in >> word >> width >> height >> name) || word != "pic") {
        return nullptr;
    }
    return std::make_unique<FakePicture>(width, height, name);
}

NativeWindow* FakePlatform::CreateNativeWindow(WindowHandler& handler, const WindowParams& params) {
    windows.push_back(std::make_unique<FakeWindow>(handler, params, windows.size() + 1));
    FakeWindow* window = windows.back().get();
    // Attached before the create message, because the handler may need its window while handling
    // it.
    handler.Attach(*window);
    Message create;
    create.id = kWmCreate;
    // A handler refuses creation with -1. The destroyed window stays in the list, so its id is not
    // given out again.
    if (handler.HandleMessage(create) == -1) {
        window->Destroy();
        return nullptr;
    }
    return window;
}

FakeWindow* FakePlatform::Find(WindowId id) const {
    for (const auto& window : windows) {
        if (window->Id() == id && window->alive) {
            return window.get();
        }
    }
    return nullptr;
}

bool FakePlatform::PostMessage(WindowId window, const Message& message) {
    if (Find(window) == nullptr) {
        return false;
    }
    queue.emplace_back(window, message);
    return true;
}

intptr_t FakePlatform::SendMessage(WindowId window, const Message& message) {
    FakeWindow* target = Find(window);
    return target != nullptr ? target->Deliver(message) : 0;
}

void FakePlatform::Pump() {
    while (!queue.empty()) {
        // Copied out and removed before delivery, because the handler may post more. Those
        // messages are handled in this same call.
        auto [id, message] = queue.front();
        queue.pop_front();
        if (FakeWindow* target = Find(id)) {
            target->Deliver(message);
        }
    }
}

int FakePlatform::RunMessageLoop() {
    // Stops on an empty queue instead of waiting. After a quit, Pump still delivers what is left.
    while (!quitPosted && !queue.empty()) {
        auto [id, message] = queue.front();
        queue.pop_front();
        if (FakeWindow* target = Find(id)) {
            target->Deliver(message);
        }
    }
    Pump();
    return quitCode;
}

void FakePlatform::PostQuit(int code) {
    quitPosted = true;
    quitCode = code;
}

}  // namespace kyt::kit::testing

// Tests that do not put their own platform in front get a fresh-process fake.
template <>
kyt::kit::Platform& kyt::os::DefaultArea<kyt::kit::Platform>() {
    // Made on first use and then shared, so its windows and counters carry over between callers in
    // one process.
    static kyt::kit::testing::FakePlatform platform;
    return platform;
}
