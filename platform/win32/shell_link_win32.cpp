// Windows .lnk files through the shell's link object (IShellLinkW + IPersistFile).
#include <windows.h>
// After windows.h:
#include <shlobj.h>

#include "platform/win32/com_objects.h"
#include "platform/win32/shell_parts_win32.h"
#include "platform/win32/wide_path.h"

namespace kyt::os::win32 {
namespace {

// The shell's link object and the two interfaces the operations use.
struct LinkObject {
    ComRef<IShellLinkW> link;
    ComRef<IPersistFile> file;

    // Both references lead to the same shell object, so what is set through link is what file
    // saves, and what file loads is what link reads.
    HRESULT Create() {
        HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkW, link.out());
        return SUCCEEDED(hr) ? link->QueryInterface(IID_IPersistFile, file.out()) : hr;
    }
};

// Every step in order; the first failure ends the sequence.
HRESULT Fill(IShellLinkW* link, const LinkFields& f) {
    HRESULT hr = link->SetPath(Wide(f.target));
    hr = SUCCEEDED(hr) ? link->SetWorkingDirectory(Wide(f.workingDirectory)) : hr;
    hr = SUCCEEDED(hr) ? link->SetIconLocation(Wide(f.iconPath), f.iconIndex) : hr;
    hr = SUCCEEDED(hr) ? link->SetShowCmd(f.showCommand) : hr;
    // Empty arguments and descriptions are skipped, which leaves a newly created link without
    // them.
    if (SUCCEEDED(hr) && !f.arguments.empty()) {
        hr = link->SetArguments(Wide(f.arguments));
    }
    if (SUCCEEDED(hr) && !f.description.empty()) {
        hr = link->SetDescription(Wide(f.description));
    }
    return hr;
}

std::u16string Text(const wchar_t* text) {
    return reinterpret_cast<const char16_t*>(text);
}

HRESULT Read(IShellLinkW* link, LinkFields& f) {
    // One buffer serves all the texts, sized for the longest; the path calls are told MAX_PATH,
    // which is smaller. It starts zeroed, so it is terminated even before the first call.
    wchar_t text[INFOTIPSIZE] = {};
    HRESULT hr = link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
    f.target = Text(text);
    hr = SUCCEEDED(hr) ? link->GetWorkingDirectory(text, MAX_PATH) : hr;
    // After a failure the later calls are skipped and the remaining texts become empty, so no
    // field repeats the previous one's buffer.
    f.workingDirectory = SUCCEEDED(hr) ? Text(text) : u"";
    hr = SUCCEEDED(hr) ? link->GetArguments(text, INFOTIPSIZE) : hr;
    f.arguments = SUCCEEDED(hr) ? Text(text) : u"";
    hr = SUCCEEDED(hr) ? link->GetDescription(text, INFOTIPSIZE) : hr;
    f.description = SUCCEEDED(hr) ? Text(text) : u"";
    hr = SUCCEEDED(hr) ? link->GetIconLocation(text, MAX_PATH, &f.iconIndex) : hr;
    f.iconPath = SUCCEEDED(hr) ? Text(text) : u"";
    return SUCCEEDED(hr) ? link->GetShowCmd(&f.showCommand) : hr;
}

}  // namespace

// Success codes other than S_OK also count as success. 0x80070002 has the Win32 facility and
// becomes 2, file not found; 0x80004005 has another facility and is passed on whole.
WinError FromHresult(long result) {
    if (SUCCEEDED(result)) {
        return kErrorSuccess;
    }
    return HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result)
                                                      : static_cast<WinError>(result);
}

WinError SaveLinkFile(const std::u16string& linkPath, const LinkFields& fields) {
    // Declared before object and therefore destroyed after it, so the interface references are
    // released while the scope still exists.
    ComScope com;
    LinkObject object;
    HRESULT hr = object.Create();
    hr = SUCCEEDED(hr) ? Fill(object.link.get(), fields) : hr;
    // TRUE: the saved file becomes the link's current file.
    hr = SUCCEEDED(hr) ? object.file->Save(Wide(linkPath), TRUE) : hr;
    return FromHresult(hr);
}

WinError LoadLinkFile(const std::u16string& linkPath, LinkFields& fields) {
    ComScope com;
    LinkObject object;
    HRESULT hr = object.Create();
    // The file must be loaded first, as Read takes its values from the object that Load fills.
    hr = SUCCEEDED(hr) ? object.file->Load(Wide(linkPath), STGM_READ) : hr;
    hr = SUCCEEDED(hr) ? Read(object.link.get(), fields) : hr;
    return FromHresult(hr);
}

}  // namespace kyt::os::win32
