// NTSTATUS values the model answers with.
#pragma once

#include <cstdint>

namespace kyt::kernelrun::status {

inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kBufferOverflow = 0x80000005;
inline constexpr uint32_t kUnsuccessful = 0xC0000001;
inline constexpr uint32_t kNotImplemented = 0xC0000002;
inline constexpr uint32_t kInvalidInfoClass = 0xC0000003;
inline constexpr uint32_t kInfoLengthMismatch = 0xC0000004;
inline constexpr uint32_t kAccessViolation = 0xC0000005;
inline constexpr uint32_t kInvalidHandle = 0xC0000008;
inline constexpr uint32_t kInvalidCid = 0xC000000B;
inline constexpr uint32_t kInvalidParameter = 0xC000000D;
inline constexpr uint32_t kAccessDenied = 0xC0000022;
inline constexpr uint32_t kBufferTooSmall = 0xC0000023;
inline constexpr uint32_t kObjectNameInvalid = 0xC0000033;
inline constexpr uint32_t kObjectNameNotFound = 0xC0000034;
inline constexpr uint32_t kObjectNameCollision = 0xC0000035;
inline constexpr uint32_t kObjectPathNotFound = 0xC000003A;
inline constexpr uint32_t kProcedureNotFound = 0xC000007A;
inline constexpr uint32_t kInsufficientResources = 0xC000009A;
inline constexpr uint32_t kNotSupported = 0xC00000BB;
inline constexpr uint32_t kInvalidParameter2 = 0xC00000F0;
inline constexpr uint32_t kConnectionCountLimit = 0xC0000246;
inline constexpr uint32_t kInvalidDeviceObjectParameter = 0xC0000369;
inline constexpr uint32_t kFltInvalidNameRequest = 0xC01C0005;
inline constexpr uint32_t kFltDoNotAttach = 0xC01C000F;

inline bool Success(uint32_t value) {
    return static_cast<int32_t>(value) >= 0;
}

}  // namespace kyt::kernelrun::status
