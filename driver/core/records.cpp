// Interception records: formatted here, queued in one preallocated buffer and
// drained in one piece. Appends and drains never wait for each other: each
// side announces itself (writersBusy / readerBusy, sequentially consistent)
// and gives up when it sees the other; appends are serialised by kQueue.
#include "driver/core/bytes.h"
#include "driver/core/core.h"
#include "driver/core/internal.h"

namespace kyt::core {

namespace {

constexpr char kExplorer[] = "Explorer.exe";
constexpr char kDesktopIni[] = "desktop.ini";

// Words in code page 936.
constexpr const char* kKindWords[] = {
    "",
    "\xB6\xC1\xC8\xA1",          // Read
    "\xB4\xB4\xBD\xA8",          // Create
    "\xD0\xDE\xB8\xC4",          // Modify
    "\xD6\xB4\xD0\xD0",          // Execute
    "\xC9\xBE\xB3\xFD",          // Delete
    "\xD6\xD8\xC3\xFC\xC3\xFB",  // Rename
};
constexpr char kVerdictRefused[] = "\xC0\xB9\xBD\xD8";
constexpr char kVerdictPassed[] = "\xCE\xB4\xC0\xB9\xBD\xD8";

// Bounded formatter: texts go in as "%s" would take them (up to a zero byte).
struct Writer {
    char* out;
    size_t capacity;  // including the terminating zero
    // Bytes written so far, without the terminating zero; Put keeps it below capacity.
    size_t length;
    bool overflow;

    void Put(const char* text, size_t limit) {
        for (size_t i = 0; i < limit && text[i] != 0; ++i) {
            // With capacity 8, seven bytes go in and the eighth sets overflow. The zero itself is
            // not written here, so the buffer must be zero-filled beforehand.
            if (length + 1 >= capacity) {
                overflow = true;
                return;
            }
            out[length++] = text[i];
        }
    }
    void Put(const char* text) { Put(text, static_cast<size_t>(-1)); }
    void Put(Text text) { Put(text.bytes, text.length); }
    void PutInt(int32_t value) {
        char digits[12];
        size_t n = 0;
        // Negating as unsigned keeps the smallest value defined: -2147483648 becomes 2147483648.
        uint32_t magnitude =
            value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        // Digits come out lowest first and the loop runs at least once, so 0 gives "0"; -40 is
        // gathered as '0', '4', '-' and then reversed.
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0)
            digits[n++] = '-';
        char text[13];
        for (size_t i = 0; i < n; ++i)
            text[i] = digits[n - 1 - i];
        text[n] = 0;
        Put(text);
    }
};

bool RecordSuppressed(const DriverState& state, Text path, Text processName, uintptr_t pid) {
    if (path.length == 0 || processName.length == 0 || pid == 0)
        return true;
    if (LoadFlag(state.settings.recordingEnabled) == 0)
        return true;
    if (LoadFlag(state.settings.skipExplorerRecords) != 0 &&
        EqualText(processName, Text{kExplorer, sizeof(kExplorer) - 1})) {
        return true;
    }
    int32_t at = 0;
    return FindText(path, Text{kDesktopIni, sizeof(kDesktopIni) - 1}, &at);
}

// "%s|%d|%s|%s|%s|%s{#}" into record (kRecordBytes, zero-filled); 0 when the
// text and its zero would not fit, or the image path cannot be had.
size_t FormatRecord(KernelServices& s, int32_t verdict, uint8_t kind, Text path, Text name,
                    uintptr_t pid, char* record) {
    // The caller already keeps one kRecordBytes array on its stack, so the image path gets its
    // buffer from the pool.
    void* block = s.Allocate(PoolType::kNonPaged, kRecordBytes, kStringPoolTag);
    if (block == nullptr)
        return 0;
    char* image = static_cast<char*>(block);
    uint32_t imageLength = 0;
    size_t length = 0;
    if (ImagePathAnsi(s, pid, image, kRecordBytes, &imageLength)) {
        Writer w{record, kRecordBytes, 0, false};
        w.Put(verdict == 1 ? kVerdictPassed : kVerdictRefused);
        w.Put("|");
        w.PutInt(static_cast<int32_t>(pid));
        w.Put("|");
        w.Put(name);
        w.Put("|");
        w.Put(Text{image, static_cast<uint16_t>(imageLength)});
        w.Put("|");
        // A kind past the table's end leaves the field empty instead of reading outside
        // kKindWords; the separators stay, so later fields keep their place.
        w.Put(kind <= kKindRename ? kKindWords[kind] : "");
        w.Put("|");
        w.Put(path);
        w.Put("{#}");
        // A cut text would also have lost its closing "{#}", so it is dropped whole.
        length = w.overflow ? 0 : w.length;
    }
    s.Free(block, kStringPoolTag);
    return length;
}

// The caller holds kQueue exclusively, since the last record, its clock and the buffer's tail
// change together. Only the directly preceding record is compared: A, A within one second queues
// one, while A, B, A queues three.
void Enqueue(RecordQueue& q, const char* record, size_t length, const char* clock) {
    uint16_t lastLength = BoundedLength(q.lastRecord, kRecordBytes);
    uint16_t clockLength = BoundedLength(clock, kClockBytes);
    Text recordText{record, static_cast<uint16_t>(length)};
    bool repeated = EqualText(Text{clock, clockLength},
                              Text{q.lastClock, BoundedLength(q.lastClock, kClockBytes)}) &&
                    EqualText(recordText, Text{q.lastRecord, lastLength});
    // The count is tested again here because the earlier test in AppendAnnounced ran without the
    // lock, and other writers may have filled the queue since.
    if (repeated || LoadCount(q.count) >= kMaxQueuedRecords)
        return;
    FillZero(q.lastRecord, kRecordBytes);
    CopyBytes(q.lastRecord, record, length);
    FillZero(q.lastClock, kClockBytes);
    CopyBytes(q.lastClock, clock, clockLength);
    int32_t total = LoadCount(q.total);
    CopyBytes(q.buffer + total, record, length);
    AddCount(q.total, static_cast<int32_t>(length));
    AddCount(q.count, 1);
}

void AppendAnnounced(DriverState& state, int32_t verdict, uint8_t kind, Text path, Text name,
                     uintptr_t pid) {
    RecordQueue& q = state.queue;
    if (LoadFlag(q.readerBusy) != 0 || LoadCount(q.count) >= kMaxQueuedRecords)
        return;
    if (RecordSuppressed(state, path, name, pid))
        return;
    // Formatting and reading the clock happen before kQueue is taken, so the lock covers just the
    // comparison and the copy.
    KernelServices& s = *state.services;
    char record[kRecordBytes];
    FillZero(record, sizeof record);
    size_t length = FormatRecord(s, verdict, kind, path, name, pid, record);
    if (length == 0)
        return;
    char clock[kClockBytes];
    ClockText(state, clock, sizeof clock);
    s.AcquireExclusive(LockId::kQueue);
    Enqueue(q, record, length, clock);
    s.ReleaseExclusive(LockId::kQueue);
}

}  // namespace

void AppendRecord(DriverState& state, int32_t verdict, uint8_t kind, Text path, Text processName,
                  uintptr_t processId) {
    // Nothing to format or queue: spare the handshake (the same drop as below).
    if (LoadFlag(state.settings.recordingEnabled) == 0)
        return;
    // This must precede the readerBusy test in AppendAnnounced, as a drain sets readerBusy before
    // it reads writersBusy. Whichever comes second sees the other; if both announce together, both
    // may give up, but they never touch the buffer at once.
    AddCount(state.queue.writersBusy, 1);
    AppendAnnounced(state, verdict, kind, path, processName, processId);
    // Lowered here, outside AppendAnnounced, so that its early returns cannot leave the count
    // raised and block later drains.
    AddCount(state.queue.writersBusy, -1);
}

// Runs with readerBusy set and after writersBusy was seen as zero, which is why it uses the queue
// without taking kQueue.
static uint32_t HandOut(DriverState& state, void* output, uint32_t outputLength,
                        uint32_t* returnedLength) {
    RecordQueue& q = state.queue;
    int32_t total = LoadCount(q.total);
    // Records are handed out all or none: with 300 bytes queued and room for 256, the call returns
    // 0 with a returned length of 0 and keeps the queue.
    if (output == nullptr || returnedLength == nullptr || LoadCount(q.count) <= 0 ||
        outputLength < static_cast<uint32_t>(total)) {
        return 0;
    }
    KernelServices& s = *state.services;
    uint32_t status = s.ZeroCaller(output, outputLength);
    if (status == 0)
        status = s.CopyToCaller(output, q.buffer, static_cast<size_t>(total));
    if (status != 0)
        return status;  // the records stay queued
    *returnedLength = static_cast<uint32_t>(total);
    // Bytes past total are always zero, so clearing the used part clears it all.
    FillZero(q.buffer, static_cast<size_t>(total));
    // lastRecord and lastClock are left alone, so a repeat within the same second is still dropped
    // after a drain.
    StoreCount(q.total, 0);
    StoreCount(q.count, 0);
    return 0;
}

uint32_t DrainRecords(DriverState& state, void* output, uint32_t outputLength,
                      uint32_t* returnedLength) {
    if (returnedLength != nullptr)
        *returnedLength = 0;
    RecordQueue& q = state.queue;
    // The exchange tests and takes the flag in one step. On a nonzero answer the flag belongs to
    // the other drain and must not be cleared here.
    if (ExchangeFlag(q.readerBusy, 1) != 0)
        return 0;  // another drain runs
    uint32_t status = 0;
    // With a writer active nothing is handed out; the status is still 0 and the records wait for a
    // later call.
    if (LoadCount(q.writersBusy) == 0)
        status = HandOut(state, output, outputLength, returnedLength);
    // Lowered only after HandOut has reset the counters, or a writer could append at an old total
    // and have its record wiped.
    StoreFlag(q.readerBusy, 0);
    return status;
}

// Numbers are not padded, so five past nine and three seconds gives "9:5:3". A text too long for
// capacity is cut but stays terminated, and the result excludes the zero.
uint16_t ClockText(DriverState& state, char* out, size_t capacity) {
    if (out == nullptr || capacity == 0)
        return 0;
    FillZero(out, capacity);
    TimeOfDay t = state.services->LocalTime();
    Writer w{out, capacity, 0, false};
    w.PutInt(t.hour);
    w.Put(":");
    w.PutInt(t.minute);
    w.Put(":");
    w.PutInt(t.second);
    return static_cast<uint16_t>(w.length);
}

}  // namespace kyt::core
