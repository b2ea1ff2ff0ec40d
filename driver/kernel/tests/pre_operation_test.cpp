// FLT_CALLBACK_DATA -> request facts, and the pre-operation callback's answer
// written into the request, with every name it made released.
#include <string>
#include <vector>

#include "driver/kernel/request_facts.h"
#include "driver/kernel/tests/layer_fixture.h"

namespace kyt::kernel::test {
namespace {

// In a create request the disposition sits in the top byte of the options word and the option
// flags in the lower 24 bits. FILE_OPEN with FILE_NON_DIRECTORY_FILE is thus 1 << 24 | 0x40 =
// 0x01000040.
constexpr uint32_t FILE_SUPERSEDE = 0, FILE_OPEN = 1, FILE_CREATE = 2, FILE_OPEN_IF = 3,
                   FILE_OVERWRITE = 4, FILE_OVERWRITE_IF = 5;
constexpr uint32_t FILE_NON_DIRECTORY_FILE = 0x40, FILE_DELETE_ON_CLOSE = 0x1000;
// Put into IoStatus before a call, to tell a status left untouched from one the callback wrote.
constexpr NTSTATUS kSentinel = 0x1234;

const std::u16string kWeb = u"\\Device\\HarddiskVolume2\\web\\";
const std::u16string kReadOnly = u"\\Device\\HarddiskVolume2\\ro\\";

// Calls the reader directly, without loading the driver, so the tests that use it need only
// ResetFake.
core::RequestFacts Facts(Request& r) {
    core::RequestFacts f;
    ReadRequestFacts(r.data, r.objects, &f);
    return f;
}

// What parameter means depends on the major function: the whole options word for create, the
// information class for set information, and 0 for the others.
TEST(RequestFactsTest, OptionsWordAndInformationClassPerMajorFunction) {
    struct Case {
        UCHAR major;
        uint32_t options;  // create: the whole word; set-information: the class
        uint32_t expected;
    };
    // Class 65 comes out as 10, so code that works on the facts has a single rename class to
    // handle. The other classes in the table pass through unchanged.
    const Case cases[] = {
        {core::IRP_MJ_CREATE, FILE_OPEN << 24 | FILE_NON_DIRECTORY_FILE,
         FILE_OPEN << 24 | FILE_NON_DIRECTORY_FILE},
        {core::IRP_MJ_CREATE, FILE_OVERWRITE_IF << 24, FILE_OVERWRITE_IF << 24},
        {core::IRP_MJ_CREATE, FILE_OPEN << 24 | FILE_DELETE_ON_CLOSE,
         FILE_OPEN << 24 | FILE_DELETE_ON_CLOSE},
        {core::IRP_MJ_SET_INFORMATION, 4, 4},
        {core::IRP_MJ_SET_INFORMATION, 13, 13},
        {core::IRP_MJ_SET_INFORMATION, 11, 11},
        {core::IRP_MJ_SET_INFORMATION, 19, 19},
        {core::IRP_MJ_SET_INFORMATION, 20, 20},
        {core::IRP_MJ_SET_INFORMATION, 65, 10},  // FileRenameInformationEx
        {core::IRP_MJ_READ, 0, 0},
        {core::IRP_MJ_WRITE, 0, 0},
        {core::IRP_MJ_SET_SECURITY, 0, 0},
    };
    ResetFake();
    for (const Case& c : cases) {
        Request r(c.major, u"x");
        // In the filter manager's own declaration these parameters share a union, so only the
        // member that belongs to the major function is filled in.
        if (c.major == core::IRP_MJ_CREATE)
            r.iopb.Parameters.Create.Options = c.options;
        else if (c.major == core::IRP_MJ_SET_INFORMATION)
            r.iopb.Parameters.SetFileInformation.FileInformationClass = c.options;
        core::RequestFacts f = Facts(r);
        EXPECT_EQ(f.majorFunction, c.major);
        EXPECT_EQ(f.parameter, c.expected) << int{c.major} << " " << c.options;
        // The instance travels as the volume context. FileExists takes the same value to open a
        // file below that instance.
        EXPECT_EQ(f.volumeContext, kInstance);
        EXPECT_EQ(f.processId, Fake().currentProcessId);
        EXPECT_FALSE(f.pagingIo);
    }
}

// Bit 0 decides. 0x11 has it set and is reported as 13, the plain disposition class; 0x2 lacks it
// and stays 64, which is not a delete.
TEST(RequestFactsTest, DispositionExCountsAsDeleteOnlyWithTheDeleteFlag) {
    ResetFake();
    const std::pair<ULONG, uint32_t> cases[] = {
        {0x1, 13}, {0x3, 13}, {0x11, 13}, {0x0, 64}, {0x2, 64}};
    for (const auto& [flags, expected] : cases) {
        Request r = SetInformation(64, u"x");
        // The request keeps only the address of info, so info must stay alive until Facts has run.
        FILE_DISPOSITION_INFORMATION_EX info{flags};
        r.iopb.Parameters.SetFileInformation.InfoBuffer = &info;
        r.iopb.Parameters.SetFileInformation.Length = sizeof info;
        EXPECT_EQ(Facts(r).parameter, expected) << flags;
    }
    // Without an information buffer there are no flags to look at, so the class must stay 64 and
    // nothing may be read through the pointer.
    Request absent = SetInformation(64, u"x");
    EXPECT_EQ(Facts(absent).parameter, 64u);
}

TEST(RequestFactsTest, PagingFlagComesFromTheIrpFlags) {
    ResetFake();
    // Only bit 0x2, IRP_PAGING_IO, counts. 0x43 contains it (0x40 + 0x2 + 0x1); 0x40 alone does
    // not.
    const std::pair<ULONG, bool> cases[] = {
        {0x0, false}, {0x1, false}, {0x2, true}, {0x43, true}, {0x40, false}};
    for (const auto& [flags, paging] : cases) {
        Request r(core::IRP_MJ_READ, u"x");
        r.iopb.IrpFlags = flags;
        EXPECT_EQ(Facts(r).pagingIo, paging) << flags;
    }
}

TEST(RequestFactsTest, RenameTargetNeverReachesPastTheInformationBuffer) {
    ResetFake();
    const std::u16string target = u"\\??\\C:\\web\\b.html";
    struct Case {
        long claimed;  // FileNameLength; -1: the target's own
        int32_t units;
    };
    // Lengths are claimed in bytes and reported in 16-bit units. The target has 17 units, or 34
    // bytes: a claim of 10 gives 5 units, while 4000 is cut back to the 17 that the buffer holds.
    // A claim of 0 still counts as a rename, with an empty target.
    const Case cases[] = {{-1, 17}, {10, 5}, {4000, 17}, {0, 0}};
    for (const Case& c : cases) {
        Request r = SetInformation(10, u"x");
        SetRenameBuffer(r, target, c.claimed);
        core::RequestFacts f = Facts(r);
        EXPECT_TRUE(f.renamePresent);
        EXPECT_EQ(f.renameTargetLength, c.units) << c.claimed;
        EXPECT_EQ(std::u16string(f.renameTarget, static_cast<size_t>(f.renameTargetLength)),
                  target.substr(0, static_cast<size_t>(c.units)));
    }
    Request none = SetInformation(10, u"x");
    EXPECT_FALSE(Facts(none).renamePresent);
    Request shortBuffer = SetInformation(10, u"x");
    SetRenameBuffer(shortBuffer, target);
    // Eight bytes end before the FileNameLength field, so the name's length cannot be read and the
    // rename counts as absent.
    shortBuffer.iopb.Parameters.SetFileInformation.Length = 8;
    EXPECT_FALSE(Facts(shortBuffer).renamePresent);
}

TEST(RequestFactsTest, FileObjectNeedsAMappedNameBufferAndDevice) {
    ResetFake();
    Request r(core::IRP_MJ_READ, u"x");
    EXPECT_TRUE(FileObjectValid(r.objects));
    // Validity is tracked by page, so the address of the device is rounded down to its 4 KB page.
    uintptr_t page = reinterpret_cast<uintptr_t>(&r.device) & ~uintptr_t{0xFFF};
    Fake().invalidPages.insert(page);
    EXPECT_FALSE(FileObjectValid(r.objects));
    // The page is made valid again so that the null name buffer alone has to cause the next
    // refusal. The null file object comes last, since nothing behind it can be reached any more.
    Fake().invalidPages.clear();
    r.file.FileName.Buffer = nullptr;
    EXPECT_FALSE(FileObjectValid(r.objects));
    r.objects.FileObject = nullptr;
    EXPECT_FALSE(FileObjectValid(r.objects));
}

class PreOperationTest : public LayerTest {
  protected:
    void SetUp() override {
        LayerTest::SetUp();
        ASSERT_EQ(Load(), STATUS_SUCCESS);
        Connect();
        Process(1234, "w3wp.exe", u"\\Device\\HarddiskVolume2\\srv\\w3wp.exe");
        Rules({{"\\Device\\HarddiskVolume2\\web\\", "MDCN", "", {}},
               {"\\Device\\HarddiskVolume2\\ro\\", "RM", "", {}}});
    }

    // The request's status and what it left in IoStatus.
    FLT_PREOP_CALLBACK_STATUS Judge(Request& r) {
        // Both fields get values that a refusal must replace and a pass must leave alone, so a
        // stray write shows up in either direction.
        r.data.IoStatus.u.Status = kSentinel;
        r.data.IoStatus.Information = 77;
        FLT_PREOP_CALLBACK_STATUS status = Run(r);
        // FLT_PREOP_COMPLETE ends the request here, and its issuer receives IoStatus as it stands.
        // The callback must therefore set both the status and the byte count itself.
        if (status == FLT_PREOP_COMPLETE) {
            EXPECT_EQ(r.data.IoStatus.u.Status, STATUS_ACCESS_DENIED);
            EXPECT_EQ(r.data.IoStatus.Information, 0u);
        } else {
            // Requests that are not examined get this answer too, so a pass does not tell whether
            // a rule was consulted. Tests that need to know count the name queries.
            EXPECT_EQ(status, FLT_PREOP_SUCCESS_WITH_CALLBACK);
            EXPECT_EQ(r.data.IoStatus.u.Status, kSentinel);
            EXPECT_EQ(r.data.IoStatus.Information, 77u);
        }
        return status;
    }
};

// Rows are copied out of an initializer list into the vector, so a Request must keep its inner
// pointers right when it is copied.
struct Decision {
    const char* what;
    Request request;
    NTSTATUS below;  // what the file system answers the existence test; 0: there
    bool denied;
};

TEST_F(PreOperationTest, EachMajorFunctionDispositionAndClassIsJudged) {
    const std::u16string page = kWeb + u"a.html";
    const std::u16string ro = kReadOnly + u"a.txt";
    auto withOptions = [](Request r, uint32_t options) {
        r.iopb.Parameters.Create.Options |= options;
        return r;
    };
    auto renamed = [](Request r) {
        SetRenameBuffer(r, u"\\??\\C:\\elsewhere\\a.html");
        return r;
    };
    std::vector<Decision> cases = {
        {"open is Read", Create(FILE_OPEN, 0, page), 0, false},
        {"create is Create", Create(FILE_CREATE, 0, page), 0, true},
        {"open-if existing is Read", Create(FILE_OPEN_IF, 0, page), 0, false},
        {"open-if missing is Create", Create(FILE_OPEN_IF, 0, page), STATUS_OBJECT_NAME_NOT_FOUND,
         true},
        {"overwrite-if existing is Modify", Create(FILE_OVERWRITE_IF, 0, ro), 0, true},
        {"overwrite-if missing is Create", Create(FILE_OVERWRITE_IF, 0, ro),
         STATUS_OBJECT_PATH_NOT_FOUND, false},
        {"overwrite-if on a file below that refuses the look is Modify",
         Create(FILE_OVERWRITE_IF, 0, ro), STATUS_ACCESS_DENIED, true},
        {"supersede is Modify", Create(FILE_SUPERSEDE, 0, page), 0, true},
        {"overwrite is Modify", Create(FILE_OVERWRITE, 0, page), 0, true},
        {"delete-on-close is Delete", withOptions(Create(FILE_OPEN, 0, page), FILE_DELETE_ON_CLOSE),
         0, true},
        {"write is Modify", Request(core::IRP_MJ_WRITE, page), 0, true},
        {"write outside every rule", Request(core::IRP_MJ_WRITE, u"\\Device\\HarddiskVolume2\\x"),
         0, false},
        {"read where Read is allowed", Request(core::IRP_MJ_READ, page), 0, false},
        {"read where Read is forbidden", Request(core::IRP_MJ_READ, ro), 0, true},
        {"set-security is Modify", Request(core::IRP_MJ_SET_SECURITY, page), 0, true},
        {"basic information is Modify", SetInformation(4, page), 0, true},
        {"disposition is Delete", SetInformation(13, page), 0, true},
        {"end of file is Modify", SetInformation(20, page), 0, true},
        {"allocation is Modify", SetInformation(19, page), 0, true},
        // Without a buffer the link's new name is unknown: its file's own rules decide.
        {"a link of a file Modify protects is refused", SetInformation(11, page), 0, true},
        {"a link outside every rule", SetInformation(11, u"\\Device\\HarddiskVolume2\\x"), 0,
         false},
        {"rename out of the tree is Delete", renamed(SetInformation(10, page)), 0, true},
        {"rename with the Ex class is judged too", renamed(SetInformation(65, page)), 0, true},
        {"rename bypassing access checks", renamed(SetInformation(56, page)), 0, true},
        {"rename Ex bypassing access checks", renamed(SetInformation(66, page)), 0, true},
        {"a writable section is Modify", Section(SyncTypeCreateSection, PAGE_READWRITE, page), 0,
         true},
        {"a read-only section is not", Section(SyncTypeCreateSection, 0x02, page), 0, false},
    };
    for (Decision& c : cases) {
        Fake().files.clear();
        std::u16string path = c.request.name;
        if (c.below != STATUS_OBJECT_NAME_NOT_FOUND)
            Fake().files[path] = c.below;
        FLT_PREOP_CALLBACK_STATUS status = Judge(c.request);
        EXPECT_EQ(status == FLT_PREOP_COMPLETE, c.denied) << c.what;
    }
}

TEST_F(PreOperationTest, RefusalIsRecordedWithTheProcessAndPath) {
    Request r(core::IRP_MJ_WRITE, kWeb + u"a.html");
    ASSERT_EQ(Judge(r), FLT_PREOP_COMPLETE);
    std::string records = Records();
    EXPECT_NE(records.find("|1234|w3wp.exe|\\Device\\HarddiskVolume2\\srv\\w3wp.exe|"),
              std::string::npos)
        << records;
    // In a file record the path is followed by a backslash before {#}. A launch record, checked in
    // LaunchTest, has {#} straight after the path.
    EXPECT_NE(records.find("\\Device\\HarddiskVolume2\\web\\a.html\\{#}"), std::string::npos)
        << records;
}

// The look at the file goes to the file system below this instance, never
// through the filter's own decision (which forbids Read under ro\).
TEST_F(PreOperationTest, ExistenceTestOpensBelowTheRequestsInstance) {
    // Overwrite-if is used because its meaning depends on whether the file exists, so the callback
    // has to look. Exactly one open is expected for the request.
    Request r = Create(FILE_OVERWRITE_IF, 0, kReadOnly + u"a.txt");
    Fake().files[r.name] = STATUS_SUCCESS;
    ASSERT_EQ(Judge(r), FLT_PREOP_COMPLETE);
    ASSERT_EQ(Fake().creates.size(), 1u);
    const CreateFileCall& c = Fake().creates[0];
    EXPECT_EQ(c.filter, Layer().filter);
    EXPECT_EQ(c.instance, kInstance);
    EXPECT_EQ(c.name, r.name);
    // The look must not disturb anyone: it asks for attributes only, shares read, write and delete
    // (1 + 2 + 4 = 7) and skips the share check, so handles already open do not make it fail.
    // FILE_OPEN makes sure that a missing file is not created by looking for it.
    EXPECT_EQ(c.access, FILE_READ_ATTRIBUTES);
    EXPECT_EQ(c.disposition, FILE_OPEN);
    EXPECT_EQ(c.attributes, 0x240u);
    EXPECT_EQ(c.shareAccess, 7u);
    EXPECT_EQ(c.flags, IO_IGNORE_SHARE_ACCESS_CHECK);
}

TEST_F(PreOperationTest, ExistenceAnswerPerStatusFromBelow) {
    // Only the three not-found statuses mean that the file is missing. Any other failure counts as
    // existing, because a file that cannot be opened may still be there; an overwrite-if is then
    // judged as Modify.
    const std::pair<NTSTATUS, bool> cases[] = {
        {STATUS_SUCCESS, true},
        {STATUS_OBJECT_NAME_NOT_FOUND, false},
        {STATUS_OBJECT_PATH_NOT_FOUND, false},
        {STATUS_NO_SUCH_FILE, false},
        {STATUS_ACCESS_DENIED, true},
        {NtStatus(0xC0000043u), true},  // sharing violation
        {NtStatus(0xC0000056u), true},  // delete pending
    };
    const std::string path = "\\Device\\HarddiskVolume2\\web\\a.html";
    for (const auto& [status, exists] : cases) {
        Fake().files[u"\\Device\\HarddiskVolume2\\web\\a.html"] = status;
        EXPECT_EQ(Services().FileExists(
                      kInstance, core::Text{path.data(), static_cast<uint16_t>(path.size())}),
                  exists)
            << std::hex << status;
        // The handle and the converted name must be gone after each answer, failures included.
        EXPECT_TRUE(Fake().handles.empty());
        EXPECT_EQ(Fake().unicodeLive, 0);
    }
    // Without an instance there is nothing below to ask, so the answer is no and the number of
    // opens must not change.
    size_t asked = Fake().creates.size();
    EXPECT_FALSE(Services().FileExists(nullptr, core::Text{path.data(), 4}));
    EXPECT_EQ(Fake().creates.size(), asked);
}

TEST_F(PreOperationTest, NamesAreReleasedOnEveryPath) {
    // The same write passes while its name cannot be had and is refused once it can. That shows
    // the earlier passes came from the failed name query and the failed conversion, not from the
    // rules.
    Request write(core::IRP_MJ_WRITE, kWeb + u"a.html");
    Fake().nameStatus = NtStatus(0xC01C0004u);  // no name
    EXPECT_EQ(Judge(write), FLT_PREOP_SUCCESS_WITH_CALLBACK);
    Fake().nameStatus = STATUS_SUCCESS;
    Fake().failures["RtlUnicodeStringToAnsiString"] = STATUS_INSUFFICIENT_RESOURCES;
    EXPECT_EQ(Judge(write), FLT_PREOP_SUCCESS_WITH_CALLBACK);
    Fake().failures.clear();
    // An empty name and a path outside the rules leave the callback at later points than the
    // failures above, so each needs its own release check.
    Request empty(core::IRP_MJ_WRITE, u"");
    EXPECT_EQ(Judge(empty), FLT_PREOP_SUCCESS_WITH_CALLBACK);
    Request outside(core::IRP_MJ_WRITE, u"\\Device\\HarddiskVolume2\\x");
    EXPECT_EQ(Judge(outside), FLT_PREOP_SUCCESS_WITH_CALLBACK);
    EXPECT_EQ(Judge(write), FLT_PREOP_COMPLETE);
    // 0x401 is FLT_FILE_NAME_NORMALIZED (0x1) with FLT_FILE_NAME_QUERY_ALWAYS_ALLOW_CACHE_LOOKUP
    // (0x400).
    EXPECT_EQ(Fake().nameOptions, 0x401u);
    // Run() checks after each call that no name information or string is live.
}

TEST_F(PreOperationTest, EarlyExitsPassWithoutAskingForTheName) {
    Request apply(core::IRP_MJ_READ, kWeb + u"a.html");
    Judge(apply);  // the rule set is in force from here
    int asked = Fake().nameQueries;
    Request noFile(core::IRP_MJ_WRITE, kWeb + u"a.html");
    noFile.objects.FileObject = nullptr;
    EXPECT_EQ(Judge(noFile), FLT_PREOP_SUCCESS_WITH_CALLBACK);
    Request noBuffer(core::IRP_MJ_WRITE, kWeb + u"a.html");
    noBuffer.file.FileName.Buffer = nullptr;
    EXPECT_EQ(Judge(noBuffer), FLT_PREOP_SUCCESS_WITH_CALLBACK);
    Request position = SetInformation(14, kWeb + u"a.html");  // FilePositionInformation
    EXPECT_EQ(Judge(position), FLT_PREOP_SUCCESS_WITH_CALLBACK);
    Process(3, "Idle", u"");
    Request idle(core::IRP_MJ_WRITE, kWeb + u"a.html");
    EXPECT_EQ(Judge(idle), FLT_PREOP_SUCCESS_WITH_CALLBACK);
    EXPECT_EQ(Fake().nameQueries, asked);
    Process(4, "System", u"");
    EXPECT_EQ(Judge(idle), FLT_PREOP_COMPLETE);  // the System process is judged
    Request pagingFile(core::IRP_MJ_READ, kWeb + u"pagefile.sys");
    pagingFile.iopb.IrpFlags = IRP_PAGING_IO;
    Fake().pagingFiles.insert(&pagingFile.file);
    asked = Fake().nameQueries;
    EXPECT_EQ(Judge(pagingFile), FLT_PREOP_SUCCESS_WITH_CALLBACK);
    EXPECT_EQ(Fake().nameQueries, asked);
}

// Paging I/O carries what was judged at the request that dirtied the pages, and
// nothing is decided above PASSIVE_LEVEL: neither asks for a name.
TEST_F(PreOperationTest, PagingIoAndRaisedLevelsAreNeverDecided) {
    Request write(core::IRP_MJ_WRITE, kWeb + u"a.html");
    EXPECT_EQ(Judge(write), FLT_PREOP_COMPLETE);
    const int asked = Fake().nameQueries;
    Request paging(core::IRP_MJ_WRITE, kWeb + u"a.html");
    paging.iopb.IrpFlags = IRP_PAGING_IO;
    EXPECT_EQ(Judge(paging), FLT_PREOP_SUCCESS_WITH_CALLBACK);
    Fake().irql = APC_LEVEL;
    EXPECT_EQ(Judge(write), FLT_PREOP_SUCCESS_WITH_CALLBACK);
    Fake().irql = PASSIVE_LEVEL;
    EXPECT_EQ(Fake().nameQueries, asked);
}

// Inside a file system's operation the pending rule set waits for the next
// request on a thread of its own.
TEST_F(PreOperationTest, NoRuleSetIsAppliedUnderATopLevelIrp) {
    int irp = 0;
    Fake().topLevelIrp = &irp;
    Request write(core::IRP_MJ_WRITE, kWeb + u"a.html");
    EXPECT_EQ(Judge(write), FLT_PREOP_SUCCESS_WITH_CALLBACK);  // still pending
    Fake().topLevelIrp = nullptr;
    EXPECT_EQ(Judge(write), FLT_PREOP_COMPLETE);
}

// A rename is judged where the Filter Manager says it lands, whatever the
// caller wrote; without its answer the caller's text is mapped.
TEST_F(PreOperationTest, RenameTargetIsTheFilterManagersDestination) {
    Request r = SetInformation(10, kReadOnly + u"a.txt");
    SetRenameBuffer(r, u"b.txt");
    Fake().destinationName = kReadOnly + u"b.txt";
    EXPECT_EQ(Judge(r), FLT_PREOP_SUCCESS_WITH_CALLBACK) << "a rename inside ro\\ is allowed";
    EXPECT_EQ(Fake().destinationAsked, u"b.txt");
    Fake().destinationName = kWeb + u"b.html";
    EXPECT_EQ(Judge(r), FLT_PREOP_COMPLETE) << "into web\\ is a Create there";
    Request out = SetInformation(10, kWeb + u"a.html");
    SetRenameBuffer(out, u"b.html");
    Fake().destinationStatus = STATUS_OBJECT_NAME_NOT_FOUND;
    EXPECT_EQ(Judge(out), FLT_PREOP_COMPLETE) << "an unmapped bare name leaves the tree";
    EXPECT_EQ(Fake().nameInfosLive, 0);
}

// Opened by its ID, a file is named once the file system opened it; a refusal
// then cancels the open.
TEST_F(PreOperationTest, OpenByIdIsDecidedAfterTheCreate) {
    Request r = Create(FILE_OPEN, 0, kWeb + u"a.html");
    r.iopb.Parameters.Create.Options |= FILE_DELETE_ON_CLOSE | FILE_OPEN_BY_FILE_ID;
    Fake().nameStatus = STATUS_OBJECT_NAME_NOT_FOUND;
    void* context = nullptr;
    ASSERT_EQ(
        Fake().registration->OperationRegistration[0].PreOperation(&r.data, &r.objects, &context),
        FLT_PREOP_SUCCESS_WITH_CALLBACK);
    ASSERT_NE(context, nullptr);
    Fake().nameStatus = STATUS_SUCCESS;
    Fake().fileName = r.name;
    r.data.IoStatus.u.Status = STATUS_SUCCESS;
    Fake().registration->OperationRegistration[0].PostOperation(&r.data, &r.objects, context, 0);
    ASSERT_EQ(Fake().cancelledOpens.size(), 1u);
    EXPECT_EQ(Fake().cancelledOpens[0], &r.file);
    EXPECT_EQ(r.data.IoStatus.u.Status, STATUS_ACCESS_DENIED);
    EXPECT_EQ(Fake().nameInfosLive, 0);
}

TEST_F(PreOperationTest, PostOperationFinishes) {
    Request r(core::IRP_MJ_WRITE, kWeb + u"a.html");
    // Entry 0 is the create operation. One entry is enough, because all five are registered with
    // the same post-operation routine.
    EXPECT_EQ(Fake().registration->OperationRegistration[0].PostOperation(&r.data, &r.objects,
                                                                          nullptr, 0),
              FLT_POSTOP_FINISHED_PROCESSING);
}

}  // namespace
}  // namespace kyt::kernel::test
