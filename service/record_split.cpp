#include "service/record_split.h"

#include <utility>

#include "common/text.h"

namespace kyt {
namespace {

constexpr std::size_t kRecordFields = 6;

std::vector<std::string> SplitAtCharacters(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, separator.size(), separator) != 0) {
            i += IsLeadByte936(text[i]) ? 2u : 1u;
            continue;
        }
        if (i > start) {
            pieces.emplace_back(text.substr(start, i - start));
        }
        i += separator.size();
        start = i;
    }
    if (start < text.size()) {
        pieces.emplace_back(text.substr(start));
    }
    return pieces;
}

}  // namespace

std::vector<std::string> SplitRecords(std::string_view reply) {
    return SplitAtCharacters(reply, "{#}");
}

std::vector<std::string> SplitRecordFields(std::string_view record) {
    std::vector<std::string> fields = SplitAtCharacters(record, "|");
    if (fields.size() != kRecordFields) {
        std::vector<std::string> bytewise = SplitAnsi(record, "|");
        if (bytewise.size() == kRecordFields) {
            fields = std::move(bytewise);
        }
    }
    return fields;
}

}  // namespace kyt
