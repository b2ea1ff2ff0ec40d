// The console texts of cmd.exe that the batch runner prints. Every text ends with CR LF.
#pragma once

#include <cstdint>
#include <string>

namespace kyt::host {

// The system's message for a Windows error code, as FormatMessage gives it.
std::u16string SystemMessage(uint32_t error);

std::u16string NotRecognizedMessage(const std::u16string& command);
std::u16string CouldNotFindMessage(const std::u16string& path);
std::u16string DeleteFailedMessage(const std::u16string& path, uint32_t error);
std::u16string LabelNotFoundMessage(const std::u16string& label);
std::u16string InvalidSwitchMessage(const std::u16string& option);

inline constexpr char16_t kSyntaxIncorrect[] = u"The syntax of the command is incorrect.\r\n";
inline constexpr char16_t kBatchFileNotFound[] = u"The batch file cannot be found.\r\n";
inline constexpr char16_t kNoLabelForGoto[] = u"No batch label specified to GOTO command.\r\n";

}  // namespace kyt::host
