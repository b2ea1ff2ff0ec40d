#include "tools/scenario/scenario_ruleset.h"

#include <cstring>
#include <string_view>

#include "tools/scenario/scenario_args.h"
#include "tools/scenario/scenario_text.h"

namespace kyt::tool::scenario {
namespace {

using Flag = uint8_t wire::RuleEntry::*;

struct KindFlags {
    std::string_view name;
    Flag deny;
    Flag allow;
};

// In wire order.
constexpr KindFlags kKinds[] = {
    {"read", &wire::RuleEntry::denyRead, &wire::RuleEntry::allowRead},
    {"modify", &wire::RuleEntry::denyModify, &wire::RuleEntry::allowModify},
    {"delete", &wire::RuleEntry::denyDelete, &wire::RuleEntry::allowDelete},
    {"execute", &wire::RuleEntry::denyExecute, &wire::RuleEntry::allowExecute},
    {"create", &wire::RuleEntry::denyCreate, &wire::RuleEntry::allowCreate},
    {"rename", &wire::RuleEntry::denyRename, &wire::RuleEntry::allowRename},
};

bool SetKind(std::string_view name, bool deny, wire::RuleEntry& entry) {
    bool found = false;
    for (const KindFlags& kind : kKinds) {
        if (name == kind.name || name == "all") {
            entry.*(deny ? kind.deny : kind.allow) = 1;
            found = true;
        }
    }
    return found;
}

// An empty list names no kind; "read," names an empty one and is refused.
bool SetKinds(std::string_view list, bool deny, wire::RuleEntry& entry, std::string& error) {
    size_t start = 0;
    while (!list.empty()) {
        const size_t comma = list.find(',', start);
        const std::string_view name = list.substr(start, comma - start);
        if (!SetKind(name, deny, entry)) {
            error = "unknown operation kind '" + std::string(name) + "'";
            return false;
        }
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return true;
}

bool ReadSetting(const LineArgs& args, std::string_view key, uint8_t& setting, std::string& error) {
    if (!args.Has(key))
        return true;
    uint64_t value = 0;
    if (!ReadDecimal(args, key, 255, value, error))
        return false;
    setting = static_cast<uint8_t>(value);
    return true;
}

bool SetPath(std::string_view utf8, wire::RuleEntry& entry, std::string& error) {
    const std::string path = Utf8ToAnsi(utf8);
    if (path.size() > sizeof entry.path) {
        error = "rule path is longer than 1024 bytes";
        return false;
    }
    std::memcpy(entry.path, path.data(), path.size());
    entry.pathLength = static_cast<int32_t>(path.size());
    return true;
}

bool AddException(std::string_view utf8, wire::RuleEntry& entry, std::string& error) {
    if (entry.exceptionCount >= wire::kMaxExceptions) {
        error = "more than 64 exception texts";
        return false;
    }
    const std::string text = Utf8ToAnsi(utf8);
    wire::ExceptionSlot& slot = entry.exceptions[entry.exceptionCount];
    if (text.size() > sizeof slot.text) {
        error = "exception text is longer than 128 bytes";
        return false;
    }
    std::memcpy(slot.text, text.data(), text.size());
    slot.length = static_cast<int32_t>(text.size());
    ++entry.exceptionCount;
    return true;
}

bool SetMatch(std::string_view mode, wire::RuleEntry& entry, std::string& error) {
    if (mode != "prefix" && mode != "whole") {
        error = "match= takes prefix or whole";
        return false;
    }
    entry.matchMode = mode == "whole" ? 1 : 0;
    return true;
}

bool SetAudit(std::string_view value, wire::RuleEntry& entry, std::string& error) {
    if (value != "0" && value != "1") {
        error = "audit= takes 0 or 1";
        return false;
    }
    entry.audit = value == "1" ? 1 : 0;
    return true;
}

// except= may repeat, so the words are read one by one.
bool ApplyWord(const Word& word, wire::RuleEntry& entry, bool& hasPath, std::string& error) {
    if (!word.keyed) {
        error = "unexpected word '" + word.value + "'";
        return false;
    }
    if (word.key == "except")
        return AddException(word.value, entry, error);
    if (word.key == "deny")
        return SetKinds(word.value, true, entry, error);
    if (word.key == "allow")
        return SetKinds(word.value, false, entry, error);
    if (word.key == "match")
        return SetMatch(word.value, entry, error);
    if (word.key == "audit")
        return SetAudit(word.value, entry, error);
    if (word.key == "path" && !hasPath) {
        hasPath = true;
        return SetPath(word.value, entry, error);
    }
    error = word.key == "path" ? "key 'path' given twice" : "unknown key '" + word.key + "'";
    return false;
}

}  // namespace

bool RuleSetBuilder::Start(const Line& line, std::string& error) {
    LineArgs args;
    if (!CollectArgs(line, {"protection", "selfguard", "recording", "skipexplorer"}, 0, args,
                     error)) {
        return false;
    }
    auto image = std::make_unique<wire::RuleSetImage>();
    if (!ReadSetting(args, "protection", image->protectionEnabled, error) ||
        !ReadSetting(args, "selfguard", image->selfGuardEnabled, error) ||
        !ReadSetting(args, "recording", image->recordingEnabled, error) ||
        !ReadSetting(args, "skipexplorer", image->skipExplorerRecords, error)) {
        return false;
    }
    image_ = std::move(image);
    return true;
}

bool RuleSetBuilder::AddRule(const Line& line, std::string& error) {
    if (!image_) {
        error = "rule before any ruleset line";
        return false;
    }
    if (image_->ruleCount >= wire::kMaxRules) {
        error = "more than 64 rules";
        return false;
    }
    wire::RuleEntry entry{};
    bool hasPath = false;
    for (const Word& word : line.words) {
        if (!ApplyWord(word, entry, hasPath, error))
            return false;
    }
    if (!hasPath) {
        error = "missing path=";
        return false;
    }
    image_->rules[image_->ruleCount++] = entry;
    return true;
}

}  // namespace kyt::tool::scenario
