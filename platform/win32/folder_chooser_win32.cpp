// Windows folder chooser: SHBrowseForFolderW. The folder to preselect reaches the
// dialog's callback through the dialog's own parameter, so dialogs on several
// threads never share it.
#include <windows.h>
// After windows.h:
#include <shlobj.h>

#include "platform/win32/shell_parts_win32.h"
#include "platform/win32/wide_path.h"

namespace kyt::os::win32 {
namespace {

int CALLBACK OnDialogEvent(HWND dialog, UINT message, LPARAM, LPARAM selection) {
    const auto* text = reinterpret_cast<const std::u16string*>(selection);
    if (message == BFFM_INITIALIZED && text != nullptr && !text->empty()) {
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(Wide(*text)));
    }
    return 0;
}

// The root as the shell's item list; null (the whole namespace) when it has none.
PIDLIST_ABSOLUTE RootList(const std::u16string& root) {
    PIDLIST_ABSOLUTE list = nullptr;
    if (root.empty() || FAILED(SHParseDisplayName(Wide(root), nullptr, &list, 0, nullptr))) {
        return nullptr;
    }
    return list;
}

}  // namespace

WinError ChooseFolder(const FolderRequest& request, std::u16string& chosen) {
    wchar_t display[MAX_PATH] = {};
    BROWSEINFOW info = {};
    info.pidlRoot = RootList(request.root);
    info.pszDisplayName = display;
    info.lpszTitle = Wide(request.title);
    info.ulFlags = request.flags;
    info.lpfn = OnDialogEvent;
    info.lParam = reinterpret_cast<LPARAM>(&request.selection);
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
    CoTaskMemFree(const_cast<PIDLIST_ABSOLUTE>(info.pidlRoot));
    if (item == nullptr) {
        return kErrorCancelled;
    }
    wchar_t path[MAX_PATH] = {};
    chosen = SHGetPathFromIDListW(item, path) ? reinterpret_cast<const char16_t*>(path) : u"";
    CoTaskMemFree(item);
    return kErrorSuccess;
}

}  // namespace kyt::os::win32
