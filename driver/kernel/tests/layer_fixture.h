// A loaded kernel layer over the test double: DriverEntry with a System
// process whose name sits at 0x174, a connected client, rule sets sent through
// the port, and requests built as the Filter Manager would hand them over.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/core/tests/core_fixture.h"
#include "driver/core/wire.h"
#include "driver/kernel/layer.h"
#include "driver/kernel/tests/fake_kernel.h"

namespace kyt::kernel::test {

// Loads the layer through DriverEntry against a new FakeKernel for each test and drives it from
// both sides: messages go through the port callbacks, and file operations are Request objects run
// through the registered pre-operation callbacks. Load has to come first, because Connect, Rules,
// Records and Run use what it leaves in Fake(). TearDown unloads a layer that is still loaded and
// then expects Clean, so a leak fails a test whose own checks pass.
inline constexpr size_t kNameOffset = 0x174;
inline PFLT_INSTANCE const kInstance = reinterpret_cast<PFLT_INSTANCE>(0x1A57);
inline PFLT_PORT const kClientPort = reinterpret_cast<PFLT_PORT>(0xC11E);

// One request: callback data, parameter block, related objects, file object.
struct Request {
    // The path goes into name, which Run hands to the name query. The file object's own FileName
    // is just the single unit a, so code that reads it directly does not see the path.
    Request(UCHAR major, const std::u16string& path) : name(path) {
        iopb.MajorFunction = major;
        file.FileName = UNICODE_STRING{2, 2, nullptr};
        objects.Size = sizeof objects;
        objects.Instance = kInstance;
        Link();
    }
    // A copy points into itself, not into the original.
    Request(const Request& other)
        : data(other.data),
          iopb(other.iopb),
          objects(other.objects),
          file(other.file),
          name(other.name),
          info(other.info) {
        Link();
    }
    // A plain assignment would leave the pointers aimed into the other request, so only
    // construction is allowed.
    Request& operator=(const Request&) = delete;

    // Must run again whenever the members get new addresses, as in a copy. With an empty info the
    // InfoBuffer is left alone.
    void Link() {
        data.Iopb = &iopb;
        file.FileName.Buffer = nameUnits;
        file.DeviceObject = reinterpret_cast<DEVICE_OBJECT*>(&device);
        objects.FileObject = &file;
        if (!info.empty())
            iopb.Parameters.SetFileInformation.InfoBuffer = info.data();
    }
    FLT_CALLBACK_DATA data{};
    FLT_IO_PARAMETER_BLOCK iopb{};
    FLT_RELATED_OBJECTS objects{};
    FILE_OBJECT file{};
    WCHAR nameUnits[2] = {u'a', 0};
    int device = 0;
    std::u16string name;        // the normalized name the name query answers
    std::vector<uint8_t> info;  // a set-information buffer
};

inline Request Create(uint32_t disposition, uint32_t options, const std::u16string& path) {
    // The disposition takes the top byte and the options the lower 24 bits: disposition 2 with
    // options 0x40 gives 0x02000040.
    Request r(core::IRP_MJ_CREATE, path);
    r.iopb.Parameters.Create.Options = disposition << 24 | options;
    return r;
}

inline Request SetInformation(uint32_t infoClass, const std::u16string& path) {
    Request r(core::IRP_MJ_SET_INFORMATION, path);
    r.iopb.Parameters.SetFileInformation.FileInformationClass = infoClass;
    return r;
}

inline Request Section(ULONG syncType, ULONG protection, const std::u16string& path) {
    Request r(IRP_MJ_ACQUIRE_FOR_SECTION_SYNCHRONIZATION, path);
    r.iopb.Parameters.AcquireForSectionSynchronization.SyncType = syncType;
    r.iopb.Parameters.AcquireForSectionSynchronization.PageProtection = protection;
    return r;
}

// A FILE_RENAME_INFORMATION with the target; claimedBytes overrides FileNameLength.
inline void SetRenameBuffer(Request& r, const std::u16string& target, long claimedBytes = -1) {
    // The name starts at the offset of FileName, which can be less than the structure's size
    // because of padding at its end.
    size_t offset = offsetof(FILE_RENAME_INFORMATION, FileName);
    r.info.assign(offset + target.size() * 2, 0);
    std::memcpy(r.info.data() + offset, target.data(), target.size() * 2);
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(r.info.data());
    rename->FileNameLength =
        claimedBytes < 0 ? static_cast<ULONG>(target.size() * 2) : static_cast<ULONG>(claimedBytes);
    r.iopb.Parameters.SetFileInformation.InfoBuffer = r.info.data();
    // Length stays the true buffer size even when claimedBytes is given. With a target of 2 units
    // and claimedBytes at 100, the name claims to run far past the end of the buffer.
    r.iopb.Parameters.SetFileInformation.Length = static_cast<ULONG>(r.info.size());
}

class LayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFake();
        FakeKernel& k = Fake();
        // Set up before Load, so System is the current process while DriverEntry runs. The 7 bytes
        // copied include the terminator.
        k.processObject.assign(0x3100, 0);
        std::memcpy(&k.processObject[kNameOffset], "System", 7);
    }

    void TearDown() override {
        if (loaded_) {
            EXPECT_EQ(FilterUnload(0), STATUS_SUCCESS);
        }
        EXPECT_TRUE(Fake().Clean());
    }

    NTSTATUS Load() {
        NTSTATUS status = DriverEntry(&driverObject_, nullptr);
        // After a failed load TearDown skips the unload but still expects Clean, so DriverEntry
        // has to undo its own partial work.
        loaded_ = NT_SUCCESS(status);
        return status;
    }

    void Unload() {
        ASSERT_TRUE(loaded_);
        // Cleared before the call so that TearDown does not unload a second time.
        loaded_ = false;
        EXPECT_EQ(FilterUnload(0), STATUS_SUCCESS);
    }

    // The current process from now on: its short name and its image path.
    void Process(uintptr_t id, const std::string& name, const std::u16string& image) {
        FakeKernel& k = Fake();
        k.currentProcessId = id;
        // Clears what a longer earlier name would leave behind, and keeps a name shorter than 32
        // bytes terminated.
        std::memset(&k.processObject[kNameOffset], 0, 32);
        std::memcpy(&k.processObject[kNameOffset], name.data(), name.size());
        // This entry also makes the id one that ZwOpenProcess accepts. Earlier processes keep
        // theirs and can still be opened.
        k.imagePaths[id] = image;
    }

    void Connect() {
        // Starts out as its own address, so the null check below passes only if the connect
        // callback really wrote the cookie.
        void* cookie = &cookie;
        ASSERT_EQ(Fake().connect(kClientPort, nullptr, nullptr, 0, &cookie), STATUS_SUCCESS);
        EXPECT_EQ(cookie, nullptr);
    }

    NTSTATUS Send(int32_t command, const void* payload, size_t length,
                  std::vector<char>* reply = nullptr) {
        std::vector<uint8_t> message(wire::kHeaderBytes + length);
        wire::ControlMessageHeader header{command, static_cast<int32_t>(wire::kHeaderBytes),
                                          static_cast<int32_t>(length)};
        std::memcpy(message.data(), &header, sizeof header);
        if (length != 0)
            std::memcpy(message.data() + wire::kHeaderBytes, payload, length);
        // Without a reply the callback is given an output length of zero.
        std::vector<char> out(reply != nullptr ? static_cast<size_t>(wire::kRecordReplyBytes) : 0);
        ULONG returned = 0;
        NTSTATUS status =
            Fake().message(nullptr, message.data(), static_cast<ULONG>(message.size()), out.data(),
                           static_cast<ULONG>(out.size()), &returned);
        // Trimmed to the count the callback reported, so unused reply space does not reach the
        // test.
        if (reply != nullptr)
            reply->assign(out.begin(), out.begin() + returned);
        return status;
    }

    // Sent as the service does; the next filtered operation applies it.
    void Rules(std::vector<core::test::RuleSpec> rules) {
        core::test::ImageBuilder image;
        for (const auto& r : rules)
            image.Rule(r);
        ASSERT_EQ(Send(wire::CMD_LOAD_RULE_SET, image.bytes.data(), image.bytes.size()),
                  STATUS_SUCCESS);
    }

    std::string Records() {
        std::vector<char> reply;
        EXPECT_EQ(Send(wire::CMD_FETCH_RECORDS, nullptr, 0, &reply), STATUS_SUCCESS);
        return std::string(reply.begin(), reply.end());
    }

    // Through the pre-operation callback registered for the request's major function.
    FLT_PREOP_CALLBACK_STATUS Run(Request& r) {
        const FLT_REGISTRATION* reg = Fake().registration;
        for (const FLT_OPERATION_REGISTRATION* op = reg->OperationRegistration;
             op->MajorFunction != IRP_MJ_OPERATION_END; ++op) {
            if (op->MajorFunction == r.iopb.MajorFunction) {
                // Set right before the callback, so several requests can be built first and run in
                // any order.
                Fake().fileName = r.name;
                void* context = nullptr;
                FLT_PREOP_CALLBACK_STATUS status = op->PreOperation(&r.data, &r.objects, &context);
                EXPECT_EQ(context, nullptr);
                // Checked after each callback and not just at teardown, so a leaked name or string
                // is pinned to the request that caused it.
                EXPECT_EQ(Fake().nameInfosLive, 0);
                EXPECT_EQ(Fake().ansiLive, 0);
                EXPECT_EQ(Fake().unicodeLive, 0);
                return status;
            }
        }
        ADD_FAILURE() << "major function not registered";
        return -1;
    }

    bool loaded_ = false;
    int driverObject_ = 0;
};

}  // namespace kyt::kernel::test
