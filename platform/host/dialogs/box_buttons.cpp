/*
 * Maps message box styles to answer ids, and ids to names and back. BoxButtons reads the button
 * type and DefaultAnswer picks from the list it returns. AnswerName and ParseAnswer share the
 * kNames table, so a name added there works both ways.
 */
#include "platform/host/dialogs/box_buttons.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "platform/msgbox.h"

namespace kyt::os::host {
namespace {

struct NamedAnswer {
    int id;
    const char* name;
};

// Names must be lower case here, since ParseAnswer lowers only the text it is given.
constexpr NamedAnswer kNames[] = {
    {kIdOk, "ok"},       {kIdCancel, "cancel"},     {kIdAbort, "abort"},
    {kIdRetry, "retry"}, {kIdIgnore, "ignore"},     {kIdYes, "yes"},
    {kIdNo, "no"},       {kIdTryAgain, "tryagain"}, {kIdContinue, "continue"},
};

std::string Lower(std::string_view text) {
    std::string out;
    for (char c : text) {
        // tolower is undefined for most negative values, which a plain char may hold for non-ASCII
        // bytes.
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

std::vector<int> BoxButtons(std::uint32_t style) {
    // Only the low four bits choose the button set; the other style bits are masked off.
    switch (style & 0xFu) {
        case kBoxOk:
            return {kIdOk};
        case kBoxOkCancel:
            return {kIdOk, kIdCancel};
        case kBoxAbortRetryIgnore:
            return {kIdAbort, kIdRetry, kIdIgnore};
        case kBoxYesNoCancel:
            return {kIdYes, kIdNo, kIdCancel};
        case kBoxYesNo:
            return {kIdYes, kIdNo};
        case kBoxRetryCancel:
            return {kIdRetry, kIdCancel};
        case kBoxCancelTryContinue:
            return {kIdCancel, kIdTryAgain, kIdContinue};
        default:
            return {};
    }
}

int DefaultAnswer(std::uint32_t style) {
    std::vector<int> buttons = BoxButtons(style);
    if (buttons.empty()) {
        return 0;
    }
    // Bits 8 to 11 hold the button's index. For a yes/no box, 0x100 gives 1 and so kIdNo; 0x200
    // gives 2, past the end, and falls back to kIdYes.
    std::size_t index = (style >> 8) & 0xFu;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

std::string AnswerName(int answer) {
    for (const NamedAnswer& named : kNames) {
        if (named.id == answer) {
            return named.name;
        }
    }
    return std::to_string(answer);
}

int ParseAnswer(std::string_view text) {
    std::string lower = Lower(text);
    auto named = std::find_if(std::begin(kNames), std::end(kNames),
                              [&](const NamedAnswer& n) { return lower == n.name; });
    if (named != std::end(kNames)) {
        return named->id;
    }
    // One or two digits pass, so stoi below can neither overflow nor throw; "100" gives 0.
    if (lower.empty() || lower.size() > 2 ||
        !std::all_of(lower.begin(), lower.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return 0;
    }
    return std::stoi(lower);
}

}  // namespace kyt::os::host
