// Fakes of the installer's unit suite: message boxes with scripted answers, a sleep that
// only counts, the window's side of the worker, and a payload of a few bytes per entry.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "installer/procedure/installer_host.h"
#include "platform/msgbox.h"
#include "platform/resources.h"
#include "platform/sleep.h"

namespace kyt::installer::testing {

struct ShownBox {
    std::u16string text;
    std::u16string caption;
    std::uint32_t style = 0;
    std::uintptr_t owner = 0;
};

class FakeBoxes final : public os::MessageBoxes {
  public:
    // Answers taken in order; IDOK once they are used up.
    explicit FakeBoxes(std::deque<int> answers = {}) : answers_(std::move(answers)) {}
    int Show(std::uintptr_t owner, const std::u16string& text, const std::u16string& caption,
             std::uint32_t style) override {
        shown.push_back({text, caption, style, owner});
        if (answers_.empty()) {
            return os::kIdOk;
        }
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    std::vector<ShownBox> shown;

  private:
    std::deque<int> answers_;
};

class CountingSleeper final : public os::Sleeper {
  public:
    void Sleep(std::uint32_t milliseconds) override { slept.push_back(milliseconds); }
    std::vector<std::uint32_t> slept;
};

class FakeHost final : public InstallerHost {
  public:
    std::u16string DirectoryText() override { return directory; }
    bool DesktopShortcutWanted() override { return desktop; }
    const InstalledProduct& Installation() override { return installed; }
    os::ModuleHandle PayloadModule() override { return nullptr; }
    std::uintptr_t OwnerWindow() override { return 0x1234; }
    void SendInstallationEnded() override { ++ended; }

    std::u16string directory;
    bool desktop = true;
    InstalledProduct installed;
    int ended = 0;
};

// Every (type, id) it was given, with its bytes; everything else is absent.
class FakeResources final : public os::Resources {
  public:
    void Add(std::u16string type, std::uint32_t id, std::string bytes) {
        entries_[{std::move(type), id}] = std::move(bytes);
    }
    os::ModuleHandle OwnModule() override { return nullptr; }
    os::WinError Load(os::ModuleHandle, const std::u16string& type, std::uint32_t id,
                      os::ResourceView& view) override {
        const auto found = entries_.find({type, id});
        if (found == entries_.end()) {
            return os::kErrorResourceNameNotFound;
        }
        view.data = reinterpret_cast<const std::uint8_t*>(found->second.data());
        view.size = static_cast<std::uint32_t>(found->second.size());
        return os::kErrorSuccess;
    }
    os::WinError LoadIcon(os::ModuleHandle, std::uint32_t, os::IconResource&) override {
        return os::kErrorResourceNameNotFound;
    }

  private:
    std::map<std::pair<std::u16string, std::uint32_t>, std::string> entries_;
};

}  // namespace kyt::installer::testing
