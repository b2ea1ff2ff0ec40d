// A window on the fake platform over the installer-like skin that records what reaches
// its hooks, for the window, controls and automation suites.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/tests/fake_platform.h"
#include "kit/tests/skin_fixture.h"
#include "kit/window_impl_base.h"
#include "platform/seam.h"
#include "platform/utf8.h"

namespace kyt::kit::testing {

class TestWindow : public WindowImplBase {
  public:
    TestWindow() {
        AddNotifyRoute(kNotifyTextChanged, [this](Notify& n) { Record("textchanged", n); });
        AddNotifyRoute(kNotifySelectChanged, [this](Notify& n) { Record("selectchanged", n); });
    }
    std::string GetWindowClassName() const override { return "TestWnd"; }
    std::string GetSkinFile() override { return skinFile; }
    void InitWindow() override { initialised = true; }
    void OnClick(Notify& n) override { Record("click", n); }
    void OnFinalMessage() override {
        WindowImplBase::OnFinalMessage();
        finalMessage = true;
    }
    intptr_t HandleCustomMessage(const Message& message, bool& handled) override {
        custom.push_back(message);
        handled = message.id == consume;
        return handled ? 42 : 0;
    }

    void Record(const std::string& type, Notify& n) {
        notes.push_back(type + " " + (n.sender != nullptr ? n.sender->GetName() : "?"));
    }

    std::string skinFile = "Main.xml";
    bool initialised = false;
    bool finalMessage = false;
    uint32_t consume = 0;  // a message id HandleCustomMessage consumes
    std::vector<Message> custom;
    std::vector<std::string> notes;
};

// A fake platform in front, the installer-like skin as the process's archive, and a
// created window.
class WindowFixture {
  public:
    explicit WindowFixture(const std::string& markup = kInstallerLikeSkin) : scoped_(platform) {
        PaintManager::SetResourceZip(InstallerLikeArchive(markup));
        created = window.Create(0, u"Kyt·test", kWsOverlappedWindow | kWsVisible, 0);
        if (created) {
            window.GetPaintManager().UpdateLayout();  // as the first paint would
        }
    }
    ~WindowFixture() { PaintManager::ClearResourceZip(); }

    FakeWindow& Native() { return *platform.windows.at(0); }
    // Laid out as a paint would, so positions are the window's.
    Control* Find(const char* name) {
        window.GetPaintManager().UpdateLayout();
        return window.GetPaintManager().FindControl(name);
    }
    // The control, which the test needs to be there.
    template <class T = kit::Control>
    T& Get(const char* name) {
        T* control = window.GetPaintManager().Find<T>(name);
        if (control == nullptr) {
            ADD_FAILURE() << "no control " << name;
            std::abort();
        }
        return *control;
    }
    Point CenterOf(const char* name) { return Find(name)->GetPos().Center(); }
    intptr_t Mouse(uint32_t id, Point at) { return window.HandleMessage(PointMessage(id, at)); }
    void Click(Point at) {
        Mouse(kWmMouseMove, at);
        Mouse(kWmLButtonDown, at);
        Mouse(kWmLButtonUp, at);
    }
    void Key(uintptr_t key) { window.HandleMessage(Message{kWmKeyDown, key, 0, {}, {}}); }
    void Char(char16_t unit) { window.HandleMessage(Message{kWmChar, unit, 0, {}, {}}); }
    void Type(const std::u16string& text) {
        for (char16_t unit : text) {
            Char(unit);
        }
    }

    FakePlatform platform;
    TestWindow window;
    bool created = false;

  private:
    os::ScopedArea<Platform> scoped_;
};

}  // namespace kyt::kit::testing
