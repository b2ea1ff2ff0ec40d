// Fuzzes what the host shell and message-box areas read from files anyone can write:
// ELF version notes of program files, message-box records and queued answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/host/dialogs/answer_queue.h"
#include "platform/host/dialogs/box_records.h"
#include "platform/host/version/version_note.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kyt::os::host;
    kyt::os::FileVersion version;
    FindVersionNote(data, size, version);

    std::string text(reinterpret_cast<const char*>(data), size);
    BoxRecord record;
    if (ParseBoxRecord(text, record)) {
        BoxRecord back;
        // What was read must be written back to the same record.
        if (!ParseBoxRecord(FormatBoxRecord(record), back) || back.text != record.text ||
            back.caption != record.caption || back.style != record.style) {
            std::abort();
        }
    }
    QueuedAnswer answer;
    ParseQueuedAnswer(text, answer);
    return 0;
}
