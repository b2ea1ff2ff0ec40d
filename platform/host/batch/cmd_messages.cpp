/*
 * Builds console texts from fixed wording plus the command, path, label, switch or error code at
 * hand. Inserted text goes in as given, with no trimming or escaping, and each function adds the
 * final CR LF itself, so a caller needs to append nothing.
 */
#include "platform/host/batch/cmd_messages.h"

#include "platform/host/text/text_codec.h"

namespace kyt::host {

std::u16string SystemMessage(uint32_t error) {
    switch (error) {
        case 2:
            return u"The system cannot find the file specified.\r\n";
        case 3:
            return u"The system cannot find the path specified.\r\n";
        case 5:
            return u"Access is denied.\r\n";
        case 32:
            return u"The process cannot access the file because it is being used by another "
                   u"process.\r\n";
        case 87:
            return u"The parameter is incorrect.\r\n";
        case 123:
            return u"The filename, directory name, or volume label syntax is incorrect.\r\n";
        // A code without wording of its own still gives a complete line: 1234 prints as "Error
        // 1234."
        default:
            return Utf8ToUtf16("Error " + std::to_string(error) + ".\r\n");
    }
}

std::u16string NotRecognizedMessage(const std::u16string& command) {
    return u"'" + command +
           u"' is not recognized as an internal or external command,\r\n"
           u"operable program or batch file.\r\n";
}

std::u16string CouldNotFindMessage(const std::u16string& path) {
    return u"Could Not Find " + path + u"\r\n";
}

// del names the file on a line of its own, then says why it stayed.
std::u16string DeleteFailedMessage(const std::u16string& path, uint32_t error) {
    // SystemMessage brings its own CR LF, so the result is two whole lines. For error 5 the second
    // is "Access is denied."
    return path + u"\r\n" + SystemMessage(error);
}

std::u16string LabelNotFoundMessage(const std::u16string& label) {
    return u"The system cannot find the batch label specified - " + label + u"\r\n";
}

std::u16string InvalidSwitchMessage(const std::u16string& option) {
    return u"Invalid switch - \"" + option + u"\".\r\n";
}

}  // namespace kyt::host
