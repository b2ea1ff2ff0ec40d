// Seam area: message boxes (MessageBoxW).
#pragma once

#include <cstdint>
#include <string>

#include "platform/seam.h"

namespace kyt::os {

// Styles and answers as MessageBoxW takes and returns them.
inline constexpr std::uint32_t kBoxOk = 0x0;
inline constexpr std::uint32_t kBoxOkCancel = 0x1;
inline constexpr std::uint32_t kBoxAbortRetryIgnore = 0x2;
inline constexpr std::uint32_t kBoxYesNoCancel = 0x3;
inline constexpr std::uint32_t kBoxYesNo = 0x4;
inline constexpr std::uint32_t kBoxRetryCancel = 0x5;
inline constexpr std::uint32_t kBoxCancelTryContinue = 0x6;
inline constexpr std::uint32_t kBoxIconError = 0x10;
inline constexpr std::uint32_t kBoxIconQuestion = 0x20;
inline constexpr std::uint32_t kBoxIconWarning = 0x30;
inline constexpr std::uint32_t kBoxIconInformation = 0x40;
inline constexpr std::uint32_t kBoxDefaultButton2 = 0x100;
inline constexpr std::uint32_t kBoxDefaultButton3 = 0x200;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;
inline constexpr int kIdTryAgain = 10;
inline constexpr int kIdContinue = 11;

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // Shows the box and waits for the answer (an id above). `owner` is the owner
    // window's handle, 0 for none. 0 when the box cannot be shown.
    virtual int Show(std::uintptr_t owner, const std::u16string& text,
                     const std::u16string& caption, std::uint32_t style) = 0;
};

template <>
MessageBoxes& DefaultArea<MessageBoxes>();

inline MessageBoxes& Boxes() {
    return Seam<MessageBoxes>::Get();
}

}  // namespace kyt::os
