// Frames of the automation socket: what is written reads back, and every breach of the
// lengths is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/host/automation/ui_wire.h"

namespace kyt::kit::host {
namespace {

std::string PayloadOf(const std::string& frame, UiFrameKind kind) {
    UiHeader header;
    EXPECT_TRUE(
        ParseUiHeader(reinterpret_cast<const unsigned char*>(frame.data()), frame.size(), header));
    EXPECT_EQ(header.kind, kind);
    EXPECT_EQ(header.payloadSize, frame.size() - kUiHeaderSize);
    return frame.substr(kUiHeaderSize);
}

TEST(UiWire, RequestWordsReadBack) {
    const std::vector<std::string> words = {"type", "DirPathEd", std::string("D:\\站点\0x", 12),
                                            ""};
    std::vector<std::string> read;
    ASSERT_TRUE(
        ParseUiRequestPayload(PayloadOf(EncodeUiRequest(words), UiFrameKind::kRequest), read));
    EXPECT_EQ(read, words);
}

TEST(UiWire, ReplyReadsBack) {
    UiReply reply;
    const std::string frame = EncodeUiReply(UiReply{1168, "no\tcontrol\n"});
    ASSERT_TRUE(ParseUiReplyPayload(PayloadOf(frame, UiFrameKind::kReply), reply));
    EXPECT_EQ(reply.error, 1168u);
    EXPECT_EQ(reply.body, "no\tcontrol\n");
}

TEST(UiWire, BrokenRequestPayloadsRefused) {
    const std::string good = EncodeUiRequest({"click", "CloseBtn"}).substr(kUiHeaderSize);
    std::vector<std::string> words;
    const std::vector<std::string> broken = {
        "",                                         // no count
        good.substr(0, good.size() - 1),            // last word cut short
        good + "x",                                 // bytes behind the last word
        std::string("\x02\0\0\0\x05\0\0\0ab", 10),  // a length past the end
        std::string("\x01\0\x01\0", 4),             // more words than allowed
    };
    for (const std::string& payload : broken) {
        EXPECT_FALSE(ParseUiRequestPayload(payload, words)) << testing::PrintToString(payload);
    }
}

TEST(UiWire, HeadersOutsideTheRulesRefused) {
    std::string request = EncodeUiRequest({"list"});
    auto parse = [](std::string bytes) {
        UiHeader header;
        return ParseUiHeader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             header);
    };
    EXPECT_TRUE(parse(request));
    EXPECT_FALSE(parse(request.substr(0, kUiHeaderSize - 1)));
    std::string magic = request;
    magic[0] = 'X';
    EXPECT_FALSE(parse(magic));
    std::string version = request;
    version[4] = 2;
    EXPECT_FALSE(parse(version));
    std::string kind = request;
    kind[6] = 7;
    EXPECT_FALSE(parse(kind));
    std::string huge = request;
    huge[8] = huge[9] = huge[10] = '\xFF';  // a request payload far above its bound
    huge[11] = 0;
    EXPECT_FALSE(parse(huge));
    std::string shortReply = EncodeUiReply({0, ""});
    shortReply[8] = 3;  // a reply must at least hold its code
    EXPECT_FALSE(parse(shortReply));
}

}  // namespace
}  // namespace kyt::kit::host
