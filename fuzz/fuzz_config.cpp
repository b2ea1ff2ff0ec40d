// config.db is outside input: any bytes, taken both as the file's text and as a
// plaintext stored by the writer, must give an image within its fields or a refusal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/config/config_reader.h"
#include "common/config/config_writer.h"
#include "common/config/stored_form.h"
#include "platform/debug_output.h"
#include "service/rule_set_image.h"

namespace {

class NoDebugger : public kyt::os::DebugOutput {
  public:
    void WriteAnsi(std::string_view) override {}
    void WriteWide(std::u16string_view) override {}
};

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

void CheckImage(const kyt::wire::RuleSetImage& image) {
    Check(image.ruleCount >= 0 && image.ruleCount <= kyt::wire::kMaxRules);
    for (const kyt::wire::RuleEntry& entry : image.rules) {
        Check(entry.pathLength >= 0 && entry.pathLength <= kyt::wire::kRulePathBytes);
        Check(entry.exceptionCount >= 0 && entry.exceptionCount <= kyt::wire::kMaxExceptions);
        for (const kyt::wire::ExceptionSlot& slot : entry.exceptions) {
            Check(slot.length >= 0 && slot.length <= kyt::wire::kExceptionTextBytes);
        }
    }
}

void BuildAndCheck(std::string_view fileText) {
    static const kyt::DeviceDriveMap drives = {
        {"\\Device\\HarddiskVolume2", "C:"},
        {"\\Device\\HarddiskVolume3", "D:"},
    };
    const auto image = kyt::BuildRuleSetImage(fileText, drives);
    if (image)
        CheckImage(*image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NoDebugger debugger;
    static kyt::os::ScopedArea<kyt::os::DebugOutput> scope(debugger);
    const std::string input(reinterpret_cast<const char*>(data), size);

    BuildAndCheck(input);  // as the text of a config.db

    const std::string plaintext = input.substr(0, input.find('\0'));
    const std::string stored = kyt::EncipherToText(plaintext);
    Check(kyt::DecipherFromText(stored) == plaintext);
    BuildAndCheck(stored);  // as a document the writer stored

    // The administrator's reader and the writer. Values are not escaped, so a value that
    // holds a marker reads back differently; only memory safety is checked here.
    const std::string rewritten = kyt::BuildConfigDocument(kyt::ParseConfigDocument(plaintext));
    Check(kyt::HasRootMarker(rewritten));
    return 0;
}
