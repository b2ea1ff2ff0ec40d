// Windows message boxes: MessageBoxW.
#include <windows.h>

#include "platform/msgbox.h"
#include "platform/win32/wide_path.h"

namespace kyt::os {
namespace {

using win32::Wide;

class Win32MessageBoxes final : public MessageBoxes {
  public:
    int Show(std::uintptr_t owner, const std::u16string& text, const std::u16string& caption,
             std::uint32_t style) override {
        // An owner of 0 gives a box without an owner window. The call blocks until the box is
        // closed and returns the ID of the chosen button, or 0 when the box could not be shown.
        return MessageBoxW(reinterpret_cast<HWND>(owner), Wide(text), Wide(caption), style);
    }
};

}  // namespace

template <>
MessageBoxes& DefaultArea<MessageBoxes>() {
    static Win32MessageBoxes boxes;
    return boxes;
}

}  // namespace kyt::os
