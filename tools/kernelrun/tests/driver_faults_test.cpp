// The faults a review of the kernel layer found, each shown on the driver files
// as an attacker or the system would meet it: paging I/O, writable sections,
// trust, rename targets, streams, truncations, opens by file ID, and the minor
// ones (pool type, name offsets, the paging file, the acting process, the
// stack, rebuilds inside a file system's operation).
#include "platform/host/text/text_codec.h"
#include "tools/kernelrun/fltmgr/namespace.h"
#include "tools/kernelrun/tests/driver_fixture.h"

namespace kyt::kernelrun::testing {
namespace {

// The console's path below lies under this folder. The tests count on that for its trust, and on a
// program of the same file name elsewhere having none.
constexpr char kPrefix[] = "\\Device\\HarddiskVolume1\\KytSoft\\Guard\\";
constexpr char16_t kConsole[] = u"\\Device\\HarddiskVolume1\\KytSoft\\Guard\\KytGuard.exe";
constexpr char16_t kIndex[] = u"\\Device\\HarddiskVolume2\\web\\index.html";
constexpr uint32_t kConsolePid = 100;
constexpr uint32_t kWebPid = 700;
constexpr uint32_t kPageReadOnly = 0x02;
constexpr uint32_t kPageReadWrite = 0x04;
constexpr uint32_t kPageWriteCopy = 0x08;
constexpr uint32_t kPageExecuteReadWrite = 0x40;
constexpr uint32_t kSyncTypeOther = 0;
constexpr uint32_t kSyncTypeCreateSection = 1;

// Indexed by Kind, so the order must follow its values; indexes 0 and 4 have no Kind here. The
// words are spelled as bytes because they are compared with the ANSI text of the records, whatever
// encoding the source is compiled with.
const std::string kWord[] = {"",
                             "\xB6\xC1\xC8\xA1",
                             "\xB4\xB4\xBD\xA8",
                             "\xD0\xDE\xB8\xC4",
                             "\xD6\xB4\xD0\xD0",
                             "\xC9\xBE\xB3\xFD",
                             "\xD6\xD8\xC3\xFC\xC3\xFB"};
enum Kind { kRead = 1, kCreate = 2, kModify = 3, kDelete = 5, kRename = 6 };

// A site rule, the service's folder, the console and an ordinary web process.
std::unique_ptr<EmulatedDriver> Site(Width width, const std::string& deny,
                                     MachineOptions options = {}) {
    // A null driver is handed on to the test, whose ASSERT_TRUE(d) stops it there.
    auto d = StartDriver(width, options);
    if (!d)
        return nullptr;
    LoadRules(*d, {Rule("\\Device\\HarddiskVolume2\\web\\", deny)});
    SetPrefix(*d, kPrefix);
    d->DefineProcess(kConsolePid, "KytGuard.exe", kConsole);
    // Defined with the same default account as the console, so it is the image path that tells the
    // two apart.
    d->DefineProcess(kWebPid, "php-cgi.exe", u"\\Device\\HarddiskVolume1\\php\\php-cgi.exe");
    return d;
}

// Fields not set here keep the defaults of Request. Tests that need another IRQL, IRP flags or a
// kernel-mode sender change them on the returned value.
Request Write(uint32_t pid, const std::u16string& path) {
    Request r;
    r.major = kMjWrite;
    r.processId = pid;
    r.path = path;
    r.length = 512;
    return r;
}

Request SetInformation(uint32_t pid, const std::u16string& path, uint32_t infoClass,
                       std::vector<uint8_t> info) {
    Request r;
    r.major = kMjSetInformation;
    r.processId = pid;
    r.path = path;
    r.infoClass = infoClass;
    // The flag is set apart from the buffer, because a request can also arrive without any
    // information.
    r.infoPresent = true;
    r.info = std::move(info);
    return r;
}

// "|PID|NAME|...|WORD|PATH{#}" of one record, as the drain hands it out.
std::string RecordTail(uint32_t pid, const std::string& name, Kind kind, const std::string& path) {
    // The image path of the web process is built in, so pid and name have to be those of that
    // process. Process 700 with kModify gives "|700|php-cgi.exe|", its path, the word at index 3,
    // the file's path and "\{#}". What stands before the pid in a record is not compared.
    return "|" + std::to_string(pid) + "|" + name +
           "|\\Device\\HarddiskVolume1\\php\\php-cgi.exe|" + kWord[kind] + "|" + path + "\\{#}";
}

// Refusing a flush would lose data that a program was already told is written, so the decision
// belongs to the original write. The flush comes from a process without trust in this set-up, so
// its passing has to be due to the paging flag or the IRQL.
TEST_P(EachDriver, PagingIoIsNeverDecided) {
    auto d = Site(GetParam(), "modify");
    ASSERT_TRUE(d);
    EXPECT_FALSE(Refused(*d, Write(kConsolePid, kIndex))) << "the console's cached write";
    // The lazy writer flushes it: a System thread at APC_LEVEL with paging I/O.
    Request flush = Write(4, kIndex);
    flush.irql = kApcLevel;
    flush.irpFlags = kIrpPagingIo | kIrpNocache;
    flush.userMode = false;
    EXPECT_FALSE(Refused(*d, flush)) << d->haltReason();
    // A page fault in the console's own mapped view.
    Request fault = flush;
    fault.major = kMjRead;
    fault.processId = kConsolePid;
    EXPECT_FALSE(Refused(*d, fault)) << d->haltReason();
    // The counterpart of the passes above: an ordinary write to the same file is refused, which
    // shows that the rule was in force all along.
    EXPECT_TRUE(WriteRefused(*d, host::Utf16ToAnsi(kIndex), kWebPid)) << "decided where it is made";
    EXPECT_FALSE(d->halted()) << d->haltReason();
}

// One acquisition of a file for section synchronization and whether the driver must refuse it.
struct SectionCase {
    uint32_t syncType;
    uint32_t protection;
    const char16_t* path;
    bool refused;
};

// Changes made through a mapped view reach the file as paging writes, which are not decided. The
// creation of the section is therefore the last point at which modify can be refused.
TEST_P(EachDriver, AWritableSectionOnAFileUnderModifyIsRefused) {
    auto d = Site(GetParam(), "modify");
    ASSERT_TRUE(d);
    // The allowed cases each differ from the first in a single property: the protection, the sync
    // type or the path. A wrong pass or refusal thus points at the property that was misread.
    const SectionCase cases[] = {
        {kSyncTypeCreateSection, kPageReadWrite, kIndex, true},
        {kSyncTypeCreateSection, kPageExecuteReadWrite, kIndex, true},
        {kSyncTypeCreateSection, kPageReadOnly, kIndex, false},
        {kSyncTypeCreateSection, kPageWriteCopy, kIndex, false},  // writes stay private
        {kSyncTypeOther, kPageReadWrite, kIndex, false},
        {kSyncTypeCreateSection, kPageReadWrite, u"\\Device\\HarddiskVolume2\\other\\a.html",
         false},
    };
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.syncType) + "/" + std::to_string(c.protection));
        Request section;
        section.major = kMjAcquireForSectionSync;
        section.processId = kWebPid;
        section.path = c.path;
        section.syncType = c.syncType;
        section.pageProtection = c.protection;
        EXPECT_EQ(Refused(*d, section), c.refused) << d->haltReason();
    }
    // One matching record is enough here; the search does not count how many the two refused cases
    // left.
    EXPECT_NE(
        Drain(*d).find(RecordTail(kWebPid, "php-cgi.exe", kModify, host::Utf16ToAnsi(kIndex))),
        std::string::npos);
}

// The model counts calls of kernel routines, which makes a cached answer visible: a second write
// by the same process must leave both counters as they were.
TEST_P(EachDriver, TrustIsWorkedOutAtPassiveOncePerProcess) {
    auto d = Site(GetParam(), "modify");
    ASSERT_TRUE(d);
    Machine& m = d->machine();
    EXPECT_FALSE(Refused(*d, Write(kConsolePid, kIndex)));
    // The number of image queries is just a baseline and may be any value, while the token must
    // have been asked exactly once.
    const uint64_t queries = m.callCounts["ZwQueryInformationProcess"];
    const uint64_t tokens = m.callCounts["SeTokenIsAdmin"];
    EXPECT_EQ(tokens, 1u) << "the token decides as well as the image";
    EXPECT_FALSE(Refused(*d, Write(kConsolePid, kIndex)));
    EXPECT_EQ(m.callCounts["ZwQueryInformationProcess"], queries) << "asked once per process";
    EXPECT_EQ(m.callCounts["SeTokenIsAdmin"], tokens);
    // The installed console run by an ordinary account is no trusted program.
    d->DefineProcess(101, "KytGuard.exe", kConsole, false);
    // The image is the trusted one and the account is not, so the refusal shows that trust needs
    // both.
    EXPECT_TRUE(Refused(*d, Write(101, kIndex)));
    // Above PASSIVE_LEVEL nothing is decided, so no PASSIVE-only routine is called.
    Request apc = Write(kWebPid, kIndex);
    apc.irql = kApcLevel;
    // The same write at PASSIVE_LEVEL would be refused, as this process has no trust. It passes
    // because of the IRQL alone.
    EXPECT_FALSE(Refused(*d, apc)) << d->haltReason();
    // The id of an ended process carries no trust into the next one.
    bool ended = false;
    int32_t status = 0;
    // The third argument, false, reports the end of the process and not a creation. It has to come
    // before the id is defined again, since this notice is the driver's chance to forget what it
    // cached.
    ASSERT_TRUE(d->Launch(4, kConsolePid, false, 4, &ended, &status)) << d->haltReason();
    d->DefineProcess(kConsolePid, "KytGuard.exe", u"\\Device\\HarddiskVolume1\\Temp\\KytGuard.exe");
    // Same id and same file name, but an image outside the service's folder. Trust kept from the
    // ended process would let this write pass.
    EXPECT_TRUE(Refused(*d, Write(kConsolePid, kIndex)));
    EXPECT_FALSE(d->halted()) << d->haltReason();
}

// A spelling of a rename target, with what as the label shown when the case fails.
struct TargetCase {
    const char* what;
    std::u16string fileName;
    bool byRoot;  // relative to an open handle of the site's folder
};

// The renamed file lies outside the rule's folder and its targets lie inside. A refusal is thus
// possible only if the spelling was resolved to the real destination, and comparing the raw text
// with the rule would miss most of the cases.
TEST_P(EachDriver, RenameTargetsAreTheFilterManagersDestination) {
    auto d = Site(GetParam(), "create,delete,rename");
    ASSERT_TRUE(d);
    Machine& m = d->machine();
    // The model has to know the drive letter, the volume GUID and the short name, or the spellings
    // below would lead nowhere.
    AddDosDevice(m, u"D:", u"\\Device\\HarddiskVolume2");
    AddDosDevice(m, u"Volume{5d2ad7a1-0c6e-4f0e-9bd7-2b6a9e6c1f3e}", u"\\Device\\HarddiskVolume2");
    AddShortName(m, u"\\Device\\HarddiskVolume2\\web", u"WEB~1");
    // A handle belongs to one process, so it is opened for the process that sends the rename.
    const uint64_t root = OpenUserDirectory(m, kWebPid, u"\\Device\\HarddiskVolume2\\web");
    const std::u16string outside = u"\\Device\\HarddiskVolume2\\temp\\x.html";
    const TargetCase into[] = {
        {"a DOS path the driver's map does not know", u"\\??\\D:\\web\\x.html", false},
        {"a device path", u"\\Device\\HarddiskVolume2\\web\\x.html", false},
        {"a volume GUID path", u"\\??\\Volume{5d2ad7a1-0c6e-4f0e-9bd7-2b6a9e6c1f3e}\\web\\x.html",
         false},
        {"a name relative to RootDirectory", u"x.html", true},
        {"an 8.3 folder name", u"\\??\\D:\\WEB~1\\x.html", false},
    };
    for (const TargetCase& c : into) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Refused(
            *d, SetInformation(kWebPid, outside, 10,
                               RenameInformation(m.width(), c.fileName, c.byRoot ? root : 0, 0))))
            << d->haltReason();
    }
    // A bare name stays in the file's folder: a rename there, not a deletion.
    EXPECT_TRUE(Refused(
        *d, SetInformation(kWebPid, kIndex, 10, RenameInformation(m.width(), u"old.html", 0, 0))));
    // The bypass-access-check classes are renames too.
    for (uint32_t infoClass : {56u, 66u}) {
        SCOPED_TRACE(infoClass);
        // Here the direction is reversed: the file leaves the rule's folder, which counts as a
        // deletion there and is recorded as one below.
        EXPECT_TRUE(Refused(
            *d, SetInformation(kWebPid, kIndex, infoClass,
                               RenameInformation(m.width(), u"\\??\\D:\\temp\\y.html", 0, 0))));
    }
    const std::string records = Drain(*d);
    // The record names the file the request was made on, x.html in temp, although the Create was
    // judged at the destination inside the site.
    EXPECT_NE(records.find(RecordTail(kWebPid, "php-cgi.exe", kCreate, host::Utf16ToAnsi(outside))),
              std::string::npos);
    // This record can only come from the bare name, the one rename that starts and ends in the
    // rule's folder.
    EXPECT_NE(records.find(RecordTail(kWebPid, "php-cgi.exe", kRename, host::Utf16ToAnsi(kIndex))),
              std::string::npos);
    EXPECT_NE(records.find(RecordTail(kWebPid, "php-cgi.exe", kDelete, host::Utf16ToAnsi(kIndex))),
              std::string::npos);
    EXPECT_FALSE(d->halted()) << d->haltReason();
}

// A link is a Create at its new place, found as a rename's; a file under Modify or
// Delete gets no second name. Every link class says the same.
TEST_P(EachDriver, HardLinksAreJudgedAtTheFilterManagersDestination) {
    auto d = Site(GetParam(), "modify,create");
    ASSERT_TRUE(d);
    Machine& m = d->machine();
    AddDosDevice(m, u"Volume{5d2ad7a1-0c6e-4f0e-9bd7-2b6a9e6c1f3e}", u"\\Device\\HarddiskVolume2");
    const std::u16string outside = u"\\Device\\HarddiskVolume2\\temp\\x.php";
    const std::u16string intoSite =
        u"\\??\\Volume{5d2ad7a1-0c6e-4f0e-9bd7-2b6a9e6c1f3e}\\web\\x.php";
    // These are the four link classes: the plain one, its extended form, and the variant of each
    // that bypasses the access check.
    for (uint32_t infoClass : {11u, 57u, 72u, 73u}) {
        SCOPED_TRACE(infoClass);
        // The existing file is outside the rule, so the refusal comes from the Create at the new
        // name alone.
        EXPECT_TRUE(Refused(*d, SetInformation(kWebPid, outside, infoClass,
                                               RenameInformation(m.width(), intoSite, 0, 0))))
            << d->haltReason();
        // The target is outside the rule this time, so the refusal comes from Modify on the
        // existing file. A second name elsewhere would allow its content to be changed under a
        // path that no rule covers.
        EXPECT_TRUE(Refused(
            *d, SetInformation(kWebPid, kIndex, infoClass,
                               RenameInformation(m.width(), u"\\??\\C:\\temp\\i.html", 0, 0))));
    }
    // Neither name touches the site. Without this case a driver that refused every link would pass
    // the test.
    EXPECT_FALSE(Refused(
        *d, SetInformation(
                kWebPid, outside, 11,
                RenameInformation(m.width(), u"\\Device\\HarddiskVolume2\\temp\\y.php", 0, 0))));
    const std::string records = Drain(*d);
    EXPECT_NE(records.find(RecordTail(kWebPid, "php-cgi.exe", kCreate, host::Utf16ToAnsi(outside))),
              std::string::npos)
        << records;
    EXPECT_NE(records.find(RecordTail(kWebPid, "php-cgi.exe", kModify, host::Utf16ToAnsi(kIndex))),
              std::string::npos);
    EXPECT_FALSE(d->halted()) << d->haltReason();
}

TEST_P(EachDriver, AStreamOfAProtectedFileIsTheFile) {
    // Site is not used because the rule here has to name a single file and not a folder.
    auto d = StartDriver(GetParam());
    ASSERT_TRUE(d);
    RuleSpec whole = Rule(host::Utf16ToAnsi(kIndex), "modify");
    auto image = RuleSet({whole});
    // The match mode is set in the finished image, before it is sent, so the message has to be put
    // together by hand instead of through LoadRules.
    image->rules[0].matchMode = 1;
    ASSERT_EQ(Send(*d, Message(wire::CMD_LOAD_RULE_SET, image.get(), sizeof *image)).status, 0u);
    d->DefineProcess(kWebPid, "php-cgi.exe", u"\\Device\\HarddiskVolume1\\php\\php-cgi.exe");
    EXPECT_TRUE(Refused(*d, Write(kWebPid, kIndex)));
    // "::$DATA" is the full spelling of the file's default stream, and ":hidden" below is a named
    // one. Both have to lead to the decision made for the plain path.
    EXPECT_TRUE(Refused(*d, Write(kWebPid, std::u16string(kIndex) + u"::$DATA")));
    EXPECT_TRUE(Refused(*d, Write(kWebPid, std::u16string(kIndex) + u":hidden")));
    // A different file whose path is one character shorter than the rule's, and therefore no
    // match.
    EXPECT_FALSE(Refused(*d, Write(kWebPid, u"\\Device\\HarddiskVolume2\\web\\index.htm")));
    const std::string records = Drain(*d);
    // The refused write to the named stream is recorded too, but under the path of the file
    // without the stream's name.
    EXPECT_EQ(records.find(":hidden"), std::string::npos) << "the record names the file";
    EXPECT_FALSE(d->halted()) << d->haltReason();
}

// Class 20 sets the end of the file and class 19 its allocation. Both can cut off content without
// any write request, so they have to be judged as Modify. Class 14 moves the file position and
// leaves the content alone.
TEST_P(EachDriver, TruncationAndAllocationAreModify) {
    auto d = Site(GetParam(), "modify");
    ASSERT_TRUE(d);
    EXPECT_TRUE(Refused(*d, SetInformation(kWebPid, kIndex, 20, PlainInformation(20))));
    EXPECT_TRUE(Refused(*d, SetInformation(kWebPid, kIndex, 19, PlainInformation(19))));
    EXPECT_FALSE(Refused(*d, SetInformation(kWebPid, kIndex, 14, PlainInformation(14))))
        << "the file position is no change";
    EXPECT_FALSE(d->halted()) << d->haltReason();
}

// A file ID tells nothing about the path, so the name can be matched with the rule only once the
// file system has opened the file. The refusal must still reach the caller as a failed open.
TEST_P(EachDriver, AnOpenByFileIdWithDeleteOnCloseIsDecidedAfterTheCreate) {
    auto d = Site(GetParam(), "delete");
    ASSERT_TRUE(d);
    Request open;
    open.major = kMjCreate;
    open.processId = kWebPid;
    open.path = kIndex;
    open.openById = true;
    // The top byte holds the disposition and the low 24 bits the options, so 1u << 24 is FILE_OPEN
    // and 0x1000 asks for the deletion on close.
    open.createOptions = (1u << 24) | kFileOpenByFileId | 0x1000;  // FILE_OPEN, delete on close
    EXPECT_TRUE(Refused(*d, open)) << d->haltReason();
    // The same open without that one option. Its passing shows that the deletion was refused, not
    // the use of an ID.
    open.createOptions = (1u << 24) | kFileOpenByFileId;
    EXPECT_FALSE(Refused(*d, open)) << "reading it is allowed";
    EXPECT_NE(
        Drain(*d).find(RecordTail(kWebPid, "php-cgi.exe", kDelete, host::Utf16ToAnsi(kIndex))),
        std::string::npos);
    EXPECT_FALSE(d->halted()) << d->haltReason();
}

struct VersionCase {
    uint32_t major;
    uint32_t minor;
};

// NonPagedPoolNx exists from 6.2 on, so 6.1 stands for the side that must do without it. Every
// version goes through a refusal, its record and the unload, so allocating and freeing are both
// exercised.
TEST_P(EachDriver, TakesNonPagedPoolNxFromWindows8On) {
    for (const VersionCase v : {VersionCase{6, 1}, VersionCase{6, 2}, VersionCase{10, 0}}) {
        SCOPED_TRACE(std::to_string(v.major) + "." + std::to_string(v.minor));
        // The version has to be in the options before Site starts the driver, which may choose its
        // pool type as early as that.
        MachineOptions options;
        options.version.major = v.major;
        options.version.minor = v.minor;
        auto d = Site(GetParam(), "modify", options);
        ASSERT_TRUE(d);
        EXPECT_TRUE(WriteRefused(*d, host::Utf16ToAnsi(kIndex), kWebPid));
        EXPECT_NE(Drain(*d).find("php-cgi.exe"), std::string::npos);
        uint32_t status = 1;
        EXPECT_TRUE(d->Unload(&status)) << d->haltReason();
    }
}

// With the probe defeated, the offset of the process name can only come from the driver's table by
// build number. The model puts the name at the offset given here, so the record shows it only if
// the table agrees for this width.
TEST_P(EachDriver, TheBuildTableHasTheOffsetOfItsWidth) {
    MachineOptions options;
    options.hideSystemName = true;  // the probe finds nothing
    options.version.build = 3790;
    options.nameOffset = GetParam() == Width::k64 ? 0x268 : 0x164;
    auto d = Site(GetParam(), "modify", options);
    ASSERT_TRUE(d);
    EXPECT_TRUE(WriteRefused(*d, host::Utf16ToAnsi(kIndex), kWebPid));
    // 700 is kWebPid. A wrong offset would leave another text, or none, between these bars.
    EXPECT_NE(Drain(*d).find("|700|php-cgi.exe|"), std::string::npos);
}

// The path lies outside the rule's folder, so the request would pass in any case. The check for a
// halt at the end is what can show that the driver did something the model forbids for a paging
// file.
TEST_P(EachDriver, ThePagingFilesNameIsNeverAskedFor) {
    auto d = Site(GetParam(), "modify");
    ASSERT_TRUE(d);
    // The memory manager grows the paging file.
    Request grow =
        SetInformation(4, u"\\Device\\HarddiskVolume1\\pagefile.sys", 20, PlainInformation(20));
    grow.pagingFile = true;
    grow.userMode = false;
    EXPECT_FALSE(Refused(*d, grow)) << d->haltReason();
    EXPECT_FALSE(d->halted()) << d->haltReason();
}

// The sender of a request and the process whose address space its thread runs in can differ.
// Asking for the current process would record other.exe, so the test looks for the right name and
// for the absence of the wrong one.
TEST_P(EachDriver, TheRecordNamesTheProcessThatSentTheRequest) {
    auto d = Site(GetParam(), "modify");
    ASSERT_TRUE(d);
    d->DefineProcess(800, "other.exe", u"\\Device\\HarddiskVolume1\\other.exe");
    Request attached = Write(kWebPid, kIndex);
    attached.attachedProcessId = 800;  // its thread runs in process 800's address space
    EXPECT_TRUE(Refused(*d, attached));
    const std::string records = Drain(*d);
    EXPECT_NE(records.find(RecordTail(kWebPid, "php-cgi.exe", kModify, host::Utf16ToAnsi(kIndex))),
              std::string::npos)
        << records;
    EXPECT_EQ(records.find("other.exe"), std::string::npos);
}

TEST_P(EachDriver, NoRuleSetIsRebuiltInsideAFileSystemsOperation) {
    auto d = Site(GetParam(), "modify");
    ASSERT_TRUE(d);
    // An empty rule set replaces the one from Site. Sending it succeeds at once, but putting it in
    // force is left for later.
    const auto image = RuleSet({});
    ASSERT_EQ(Send(*d, Message(wire::CMD_LOAD_RULE_SET, image.get(), sizeof *image)).status, 0u);
    // The path is covered by neither the old nor the new set, so both writes pass and the status
    // alone tells when the rebuild took place.
    Request nested = Write(kWebPid, u"\\Device\\HarddiskVolume2\\other\\a.html");
    nested.topLevelIrp = true;
    EXPECT_FALSE(Refused(*d, nested));
    core::CoreStatus status{};
    ASSERT_TRUE(d->Status(&status));
    EXPECT_EQ(status.rulesPending, 1) << "the rebuild waits for a thread of its own";
    // The one rule loaded by Site is still in force while the new set waits.
    EXPECT_EQ(status.ruleCount, 1);
    // The same write without topLevelIrp comes from a thread that is not inside another operation,
    // and the rebuild may happen there. Afterwards nothing is pending.
    EXPECT_FALSE(Refused(*d, Write(kWebPid, u"\\Device\\HarddiskVolume2\\other\\a.html")));
    ASSERT_TRUE(d->Status(&status));
    EXPECT_EQ(status.rulesPending, 0);
}

// The x86 kernel stack is 12 KB, shared with every filter above and the file
// system below: a refusal that is recorded keeps its 1 KB record in pool, so
// recording adds less than a record's size to the deepest stack.
TEST_P(EachDriver, ARecordedRefusalKeepsItsRecordOffTheStack) {
    auto d = Site(GetParam(), "modify");
    ASSERT_TRUE(d);
    Machine& m = d->machine();
    EXPECT_TRUE(Refused(*d, Write(kWebPid, kIndex)));
    // Holds the depth of the latest run, so it has to be read before Drain or another request
    // replaces it.
    const uint64_t recorded = m.lastStackBytes();
    ASSERT_NE(
        Drain(*d).find(RecordTail(kWebPid, "php-cgi.exe", kModify, host::Utf16ToAnsi(kIndex))),
        std::string::npos);
    // The same rule again, now with recording switched off by the last argument. The refusal stays
    // and the record goes, which the empty drain below confirms, so the two depths differ by the
    // cost of recording.
    LoadRules(*d, {Rule("\\Device\\HarddiskVolume2\\web\\", "modify")}, false);
    EXPECT_TRUE(Refused(*d, Write(kWebPid, kIndex)));
    const uint64_t unrecorded = m.lastStackBytes();
    EXPECT_TRUE(Drain(*d).empty());
    // If the refusal without a record took 3000 bytes and a record has 1024, the recorded one must
    // stay below 4024. A record held in a local buffer would by itself use up that margin.
    EXPECT_LT(recorded, unrecorded + core::kRecordBytes) << recorded << " against " << unrecorded;
}

}  // namespace
}  // namespace kyt::kernelrun::testing
