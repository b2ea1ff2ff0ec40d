// A platform for the kit's unit tests: windows that live in memory, a message queue per
// test, pictures "decoded" from a tiny text form ("pic W H NAME").
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/platform.h"

namespace kyt::kit::testing {

// The name has no counterpart in real pictures; it lets a test tell which picture it was given.
class FakePicture : public Picture {
  public:
    FakePicture(int width, int height, std::string name)
        : width_(width), height_(height), name_(std::move(name)) {}
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    const std::string& Name() const { return name_; }

  private:
    int width_;
    int height_;
    std::string name_;
};

// The bytes a fake picture decodes from.
std::string FakePictureBytes(int width, int height, const std::string& name);

// Setters mostly just record their value for a test to read, but SetClientSize, Destroy and
// DefaultHandling call back into the handler before they return. The handler is held by reference
// and must outlive those calls.
class FakeWindow : public NativeWindow {
  public:
    FakeWindow(WindowHandler& handler, const WindowParams& params, WindowId id);
    WindowId Id() const override { return id_; }
    uint32_t Style() const override { return style_; }
    void SetStyle(uint32_t style) override { style_ = style; }
    Size ClientSize() const override { return size_; }
    void SetClientSize(Size size) override;
    void CenterOnMonitor() override { centred = true; }
    void Show(bool show) override { shown = show; }
    void Minimize() override { minimized = true; }
    // Only remembers the rectangle; no paint message follows, so a test paints by itself.
    void Invalidate(const Rect& rect) override { invalidated.push_back(rect); }
    bool SetSmallIcon(int resourceId) override;
    void AcceptFiles(bool accept) override { acceptsFiles = accept; }
    void SetCapture(bool capture) override { captured = capture; }
    void Destroy() override;
    intptr_t DefaultHandling(const Message& message) override;
    // Does not look at alive; FakePlatform leaves out destroyed windows before it calls this.
    intptr_t Deliver(const Message& message) { return handler_.HandleMessage(message); }

    // Cleared by Destroy and not set again; the object itself stays in the platform's list.
    bool alive = true;
    bool centred = false;
    bool shown = false;
    bool minimized = false;
    bool acceptsFiles = false;
    bool captured = false;
    int icon = 0;
    std::vector<Rect> invalidated;
    std::vector<uint32_t> defaulted;  // messages that reached default handling
    // The values given at creation; SetStyle changes style_ and leaves these alone.
    WindowParams params;

  private:
    WindowHandler& handler_;
    WindowId id_;
    uint32_t style_;
    // The size before the first SetClientSize. No kWmSize is sent for it.
    Size size_{100, 100};
};

class FakePlatform : public Platform {
  public:
    std::unique_ptr<Picture> DecodePicture(std::string_view bytes) override;
    NativeWindow* CreateNativeWindow(WindowHandler& handler, const WindowParams& params) override;
    bool PostMessage(WindowId window, const Message& message) override;
    intptr_t SendMessage(WindowId window, const Message& message) override;
    int RunMessageLoop() override;
    void PostQuit(int code) override;

    // Null for an unknown id and also for a destroyed window.
    FakeWindow* Find(WindowId id) const;
    // Handles what is queued now, without waiting for a quit.
    void Pump();

    // Owned by pointer, so a FakeWindow keeps its address while the list grows. Ids are the list's
    // size plus one, so removing an entry could give the same id out twice.
    std::vector<std::unique_ptr<FakeWindow>> windows;
    // Holds ids rather than pointers, and the id is looked up again on delivery.
    std::deque<std::pair<WindowId, Message>> queue;
    // Nothing in this class resets it, so a second RunMessageLoop after a quit goes straight to
    // its final Pump.
    bool quitPosted = false;
    int quitCode = 0;
    int decodes = 0;
};

}  // namespace kyt::kit::testing
