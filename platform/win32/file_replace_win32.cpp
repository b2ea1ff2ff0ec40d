// Windows file replacement: MoveFileExW, written through before it returns.
#include <windows.h>

#include "platform/file_replace.h"
#include "platform/win32/wide_path.h"

namespace kyt::os {
namespace {

class Win32FileReplace final : public FileReplace {
  public:
    WinError MoveOver(const std::u16string& from, const std::u16string& to) override {
        // Without MOVEFILE_COPY_ALLOWED, a move of a file to another volume fails rather than
        // turning into a copy and a delete. GetLastError is read only on failure, when its value
        // has a meaning.
        return MoveFileExW(win32::Wide(from), win32::Wide(to),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? kErrorSuccess
                   : GetLastError();
    }
};

}  // namespace

template <>
FileReplace& DefaultArea<FileReplace>() {
    static Win32FileReplace replace;
    return replace;
}

}  // namespace kyt::os
