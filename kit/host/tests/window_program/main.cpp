// KytTestWindow.exe: a kit window from the skin archive named on the command line, for the
// end-to-end suites. What it does is visible in its own controls:
//   CountBtn  each click sets CountLab to "点击 N"
//   NameEd    each "textchanged" copies its text into EchoLab
//   WorkBtn   a worker thread sends message 6690 synchronously; WorkLab shows "完成 <result>"
//   QuitBtn   posts the quit message
//   a drop    the first dropped path goes into EchoLab
//   TaskList  six rows "N | D:\站点N"; each "itemselect" sets SelLab to "行 N" (N from 1)
//   OffList   a disabled list of one row
// Closing the window (the system close command) ends the program with code 0.
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/controls/control.h"
#include "kit/controls/list.h"
#include "kit/paint_manager.h"
#include "kit/window_impl_base.h"

namespace {

using namespace kyt::kit;

constexpr uint32_t kWorkDone = 6690;

class TestWindow : public WindowImplBase {
  public:
    ~TestWindow() override {
        if (worker_.joinable()) {
            worker_.join();
        }
    }
    std::string GetWindowClassName() const override { return "KytTestWnd"; }
    std::string GetSkinFile() override { return "Main.xml"; }

    void InitWindow() override {
        DragAcceptFiles(true);
        AddNotifyRoute(
            kNotifyTextChanged, [this](Notify& n) { SetText("EchoLab", n.sender->GetText()); },
            "NameEd");
        AddNotifyRoute(
            kNotifyItemSelect,
            [this](Notify& n) {
                SetText("SelLab", u"行 " + Number(static_cast<int>(n.wParam) + 1));
            },
            "TaskList");
        if (auto* list = GetPaintManager().Find<List>("TaskList")) {
            std::vector<std::vector<std::u16string>> rows;
            for (int i = 1; i <= 6; ++i) {
                rows.push_back({Number(i), u"D:\\站点" + Number(i)});
            }
            list->SetRows(std::move(rows));
        }
        if (auto* off = GetPaintManager().Find<List>("OffList")) {
            off->SetRows({{u"关"}});  // a disabled list with a row to refuse
        }
    }

    void OnClick(Notify& notify) override {
        const std::string& name = notify.sender->GetName();
        if (name == "CountBtn") {
            SetText("CountLab", u"点击 " + Number(++clicks_));
        } else if (name == "WorkBtn" && !worker_.joinable()) {
            // As the installer's worker hands back: a synchronous send from another thread.
            worker_ = std::thread([this] { SendMessage(kWorkDone, 7); });
        } else if (name == "QuitBtn") {
            PostQuitMessage(0);
        }
    }

    intptr_t HandleCustomMessage(const Message& message, bool& handled) override {
        if (message.id == kWmDestroy) {
            PostQuitMessage(0);
        } else if (message.id == kWmDropFiles && !message.paths.empty()) {
            SetText("EchoLab", message.paths.front());
        } else if (message.id == kWorkDone) {
            SetText("WorkLab", u"完成 " + Number(static_cast<int>(message.wParam)));
            handled = true;
            return 42;
        }
        return 0;
    }

    void OnFinalMessage() override {
        WindowImplBase::OnFinalMessage();
        finished_ = true;
    }
    bool finished() const { return finished_; }

  private:
    static std::u16string Number(int n) {
        std::u16string text;
        for (char c : std::to_string(n)) {
            text.push_back(static_cast<char16_t>(c));
        }
        return text;
    }
    void SetText(std::string_view name, std::u16string text) {
        if (Control* c = GetPaintManager().FindControl(name)) {
            c->SetText(std::move(text));
        }
    }

    int clicks_ = 0;
    std::thread worker_;
    bool finished_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!PaintManager::SetResourceZip(bytes.str())) {
        return 3;
    }
    TestWindow window;
    if (!window.Create(0, u"Kyt测试窗口", kWsOverlappedWindow | kWsVisible, 0)) {
        return 4;
    }
    window.CenterWindow();
    window.ShowWindow(true);
    const int code = RunMessageLoop();
    return window.finished() ? code : 5;
}
