#include "tools/kernelrun/tests/driver_fixture.h"

#include <cstring>

#include "platform/host/text/text_codec.h"

namespace kyt::kernelrun::testing {

std::string DriverPath(Width width) {
    return width == Width::k64 ? KYT_ENGINE_SYS_X64 : KYT_ENGINE_SYS_I686;
}

std::string WidthName(const ::testing::TestParamInfo<Width>& info) {
    return info.param == Width::k64 ? "x86_64" : "i686";
}

std::unique_ptr<EmulatedDriver> OpenDriver(Width width, MachineOptions options,
                                           std::vector<std::string>* traces) {
    if (traces != nullptr)
        options.trace = [traces](const std::string& text) { traces->push_back(text); };
    std::string error;
    auto driver = EmulatedDriver::Open(DriverPath(width), options, &error);
    EXPECT_TRUE(driver) << error;
    return driver;
}

std::unique_ptr<EmulatedDriver> StartDriver(Width width, MachineOptions options) {
    auto driver = OpenDriver(width, options);
    if (!driver)
        return nullptr;
    EXPECT_EQ(driver->Start(), 0u) << driver->haltReason();
    EXPECT_EQ(driver->Connect(), 0u) << driver->haltReason();
    return driver;
}

std::vector<uint8_t> Message(int32_t command, const void* payload, size_t length) {
    const wire::ControlMessageHeader header{command, static_cast<int32_t>(wire::kHeaderBytes),
                                            static_cast<int32_t>(length)};
    std::vector<uint8_t> bytes(wire::kHeaderBytes + length);
    std::memcpy(bytes.data(), &header, sizeof header);
    if (length > 0)
        std::memcpy(bytes.data() + wire::kHeaderBytes, payload, length);
    return bytes;
}

Reply Send(EmulatedDriver& driver, const std::vector<uint8_t>& message, uint32_t outputLength) {
    Reply reply;
    reply.status =
        driver.Send(ClientBuffer::Data(message),
                    outputLength == 0 ? ClientBuffer::None() : ClientBuffer::Zeroed(outputLength),
                    &reply.returned, &reply.bytes);
    return reply;
}

namespace {

void SetKinds(const std::string& kinds, uint8_t* read, uint8_t* modify, uint8_t* del,
              uint8_t* execute, uint8_t* create, uint8_t* rename) {
    auto has = [&](const char* word) { return kinds.find(word) != std::string::npos; };
    *read = has("read");
    *modify = has("modify");
    *del = has("delete");
    *execute = has("execute");
    *create = has("create");
    *rename = has("rename");
}

}  // namespace

std::unique_ptr<wire::RuleSetImage> RuleSet(const std::vector<RuleSpec>& rules, bool recording) {
    auto image = std::make_unique<wire::RuleSetImage>();
    std::memset(image.get(), 0, sizeof *image);
    image->protectionEnabled = 1;
    image->recordingEnabled = recording ? 1 : 0;
    image->ruleCount = static_cast<int32_t>(rules.size());
    for (size_t i = 0; i < rules.size(); ++i) {
        wire::RuleEntry& e = image->rules[i];
        SetKinds(rules[i].deny, &e.denyRead, &e.denyModify, &e.denyDelete, &e.denyExecute,
                 &e.denyCreate, &e.denyRename);
        SetKinds(rules[i].allow, &e.allowRead, &e.allowModify, &e.allowDelete, &e.allowExecute,
                 &e.allowCreate, &e.allowRename);
        e.pathLength = static_cast<int32_t>(rules[i].path.size());
        std::memcpy(e.path, rules[i].path.data(), rules[i].path.size());
        e.exceptionCount = static_cast<int32_t>(rules[i].exceptions.size());
        for (size_t j = 0; j < rules[i].exceptions.size(); ++j) {
            const std::string& text = rules[i].exceptions[j];
            e.exceptions[j].length = static_cast<int32_t>(text.size());
            std::memcpy(e.exceptions[j].text, text.data(), text.size());
        }
    }
    return image;
}

void LoadRules(EmulatedDriver& driver, const std::vector<RuleSpec>& rules, bool recording) {
    const auto image = RuleSet(rules, recording);
    ASSERT_EQ(Send(driver, Message(wire::CMD_LOAD_RULE_SET, image.get(), sizeof *image)).status,
              0u);
    Request apply;
    apply.major = kMjRead;
    apply.processId = 8;
    apply.path = u"\\Device\\HarddiskVolume9\\apply.txt";
    RequestResult result;
    ASSERT_TRUE(driver.Request(apply, &result)) << driver.haltReason();
}

bool WriteRefused(EmulatedDriver& driver, const std::string& path, uint32_t pid) {
    Request write;
    write.major = kMjWrite;
    write.processId = pid;
    write.path = host::AnsiToUtf16(path);
    write.length = 16;
    RequestResult result;
    EXPECT_TRUE(driver.Request(write, &result)) << driver.haltReason();
    return result.completed && result.ioStatus == 0xC0000022u;
}

bool Refused(EmulatedDriver& driver, const Request& request) {
    RequestResult result;
    EXPECT_TRUE(driver.Request(request, &result)) << driver.haltReason();
    return (result.completed || result.cancelled) && result.ioStatus == 0xC0000022u;
}

void SetPrefix(EmulatedDriver& driver, const std::string& prefix) {
    EXPECT_EQ(
        Send(driver, Message(wire::CMD_SET_GUARDED_PREFIX, prefix.data(), prefix.size())).status,
        0u);
}

void SetDriveMap(EmulatedDriver& driver,
                 const std::vector<std::pair<std::string, std::string>>& map) {
    std::vector<wire::DriveMapRecord> records(map.size());
    for (size_t i = 0; i < map.size(); ++i) {
        std::memset(&records[i], 0, sizeof records[i]);
        std::memcpy(records[i].driveName, map[i].first.data(), map[i].first.size());
        std::memcpy(records[i].devicePath, map[i].second.data(), map[i].second.size());
    }
    EXPECT_EQ(Send(driver, Message(wire::CMD_SET_DRIVE_MAP, records.data(),
                                   records.size() * sizeof(wire::DriveMapRecord)))
                  .status,
              0u);
}

std::string Drain(EmulatedDriver& driver) {
    const Reply reply = Send(driver, Message(wire::CMD_FETCH_RECORDS, nullptr, 0), 0x200000);
    return std::string(reply.bytes.begin(), reply.bytes.end());
}

INSTANTIATE_TEST_SUITE_P(Width, EachDriver, ::testing::Values(Width::k32, Width::k64), WidthName);

}  // namespace kyt::kernelrun::testing
