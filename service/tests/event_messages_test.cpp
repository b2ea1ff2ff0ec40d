// The message file (kyt_events.mc, compiled into KytGdSvc.exe on Windows) and the events
// the service reports agree: every id has its message, and each message uses exactly the
// insertion strings the service passes.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "service/service_events.h"

namespace kyt {
namespace {

// The message text of `id`: the lines after "Language=" up to the line ".".
std::string MessageOf(const std::string& mc, std::uint32_t id) {
    const std::string head = "MessageId=" + std::to_string(id) + "\n";
    const std::size_t at = mc.find(head);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t text = mc.find("Language=Chinese\n", at);
    const std::size_t start = mc.find('\n', text) + 1;
    return mc.substr(start, mc.find("\n.\n", start) - start);
}

std::set<int> InsertionsOf(const std::string& message) {
    std::set<int> used;
    const std::regex insertion("%([0-9]+)");
    for (auto it = std::sregex_iterator(message.begin(), message.end(), insertion);
         it != std::sregex_iterator(); ++it) {
        used.insert(std::stoi((*it)[1]));
    }
    return used;
}

std::set<int> OneTo(std::size_t count) {
    std::set<int> all;
    for (std::size_t i = 1; i <= count; ++i) {
        all.insert(static_cast<int>(i));
    }
    return all;
}

TEST(EventMessages, EachEventHasItsMessageWithTheStringsTheServicePasses) {
    std::ifstream in(KYT_EVENTS_MC, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string mc = text.str();
    ASSERT_FALSE(mc.empty()) << KYT_EVENTS_MC;
    const std::size_t fields = InterceptionFields(Interception{}).size();
    EXPECT_EQ(fields, 7u);
    EXPECT_EQ(InsertionsOf(MessageOf(mc, kEventRefused)), OneTo(fields));
    EXPECT_EQ(InsertionsOf(MessageOf(mc, kEventRecorded)), OneTo(fields));
    EXPECT_EQ(InsertionsOf(MessageOf(mc, kEventProtectionStarted)), OneTo(1));
    EXPECT_EQ(InsertionsOf(MessageOf(mc, kEventProtectionStopped)), OneTo(1));
    // One line each: windmc would end source lines with LF alone (%n gives CR LF).
    for (std::uint32_t id :
         {kEventProtectionStarted, kEventRefused, kEventRecorded, kEventProtectionStopped}) {
        EXPECT_EQ(MessageOf(mc, id).find('\n'), std::string::npos) << id;
    }
}

}  // namespace
}  // namespace kyt
