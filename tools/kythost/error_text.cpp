/*
 * Maps an error code to its English sentence by searching a fixed table, with a numbered sentence
 * as the fallback, so a caller gets a non-empty text for every code. The table is compiled in, so
 * the wording does not depend on the locale or the system the tool runs on. Nothing is filled in
 * here: a "%1" is returned as it stands, and ShownText in dispatch.cpp replaces it before the user
 * sees it.
 */
#include "tools/kythost/error_text.h"

namespace kyt::kythost {
namespace {

// The text points at a string literal, which lives as long as the program, so the table owns
// nothing and can be constexpr.
struct Message {
    os::WinError code;
    const char* text;
};

// The ascending order helps the reader; the search does not need it, and gaps are allowed. Of two
// entries with the same code only the first would be found. Texts hold no line break, since Fail
// prints them inside its single line and adds the newline itself.
constexpr Message kMessages[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {7, "The storage control blocks were destroyed."},
    {8, "Not enough memory resources are available to process this command."},
    {11, "An attempt was made to load a program with an incorrect format."},
    {13, "The data is invalid."},
    {15, "The system cannot find the drive specified."},
    {18, "There are no more files."},
    {19, "The media is write protected."},
    {29, "The system cannot write to the specified device."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33,
     "The process cannot access the file because another process has locked a portion of the "
     "file."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {131, "An attempt was made to move the file pointer before the beginning of the file."},
    {145, "The directory is not empty."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {193, "%1 is not a valid Win32 application."},
    {206, "The filename or extension is too long."},
    {234, "More data is available."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {1015, "The registry is corrupted."},
    {1016, "An I/O operation initiated by the registry failed unrecoverably."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1052, "The requested control is not valid for this service."},
    {1053, "The service did not respond to the start or control request in a timely fashion."},
    {1056, "An instance of the service is already running."},
    {1058,
     "The service cannot be started, either because it is disabled or because it has "
     "no enabled devices associated with it."},
    {1059, "Circular service dependency was specified."},
    {1060, "The specified service does not exist as an installed service."},
    {1061, "The service cannot accept control messages at this time."},
    {1062, "The service has not been started."},
    {1063, "The service process could not connect to the service controller."},
    {1065, "The database specified does not exist."},
    {1067, "The process terminated unexpectedly."},
    {1068, "The dependency service or group failed to start."},
    {1072, "The specified service has been marked for deletion."},
    {1073, "The specified service already exists."},
    {1075, "The dependency service does not exist or has been marked for deletion."},
    {1077, "No attempts to start the service have been made since the last boot."},
    {1113, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {1168, "Element not found."},
    {1400, "Invalid window handle."},
    {1460, "This operation returned because the timeout period expired."},
};

}  // namespace

// Code 0 is an ordinary entry with the success message, not a special case. The result is a fresh
// string, so the caller may change it without touching the table.
std::string ErrorText(os::WinError code) {
    for (const Message& m : kMessages) {
        if (m.code == code) {
            return m.text;
        }
    }
    // The number is decimal, the same form Fail prints: code 12, which has no entry, gives
    // "Windows error 12."
    return "Windows error " + std::to_string(code) + ".";
}

}  // namespace kyt::kythost
