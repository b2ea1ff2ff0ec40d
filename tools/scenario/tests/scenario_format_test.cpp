// Output lines: the status text and the records of a drain reply.
#include <gtest/gtest.h>

#include <string>

#include "tools/scenario/scenario_format.h"

namespace kyt::tool::scenario {
namespace {

std::vector<std::string> Lines(const std::string& reply) {
    return RecordLines(reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
}

TEST(ScenarioFormat, StatusIsEightUpperCaseHexDigits) {
    EXPECT_EQ(StatusText(0), "status 0x00000000");
    EXPECT_EQ(StatusText(0xC000000Du), "status 0xC000000D");
}

TEST(ScenarioFormat, SplitsRecordsAfterEachEndMarkAndConvertsThemToUtf8) {
    // "拦截" and "修改" in code page 936.
    const std::string reply = "\xC0\xB9\xBD\xD8|1|a|\\i|\xD0\xDE\xB8\xC4|\\p\\{#}x|2{#}";
    EXPECT_EQ(Lines(reply), (std::vector<std::string>{"拦截|1|a|\\i|修改|\\p\\{#}", "x|2{#}"}));
}

TEST(ScenarioFormat, KeepsBytesAfterTheLastEndMarkAsALine) {
    EXPECT_EQ(Lines("a{#}tail{"), (std::vector<std::string>{"a{#}", "tail{"}));
    EXPECT_EQ(Lines(""), std::vector<std::string>{});
}

}  // namespace
}  // namespace kyt::tool::scenario
