// SHA-256, HMAC-SHA-256 and PBKDF2-HMAC-SHA-256 against their published vectors.
#include <gtest/gtest.h>

#include <string>

#include "admin/crypto/pbkdf2.h"

namespace kyt::admin::crypto {
namespace {

// Takes any range whose elements convert to a byte, so digests and derived keys both fit; each
// byte gives two lowercase digits, high half first, as the expected texts below are written.
template <class Bytes>
std::string Hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The unsigned copy keeps b >> 4 between 0 and 15; a negative signed char would index before
    // the table.
    for (std::uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// FIPS 180-2 appendix B, and a message that spans a block boundary in the padding.
TEST(Sha256Test, PublishedVectors) {
    // The third message is 56 bytes: with the 0x80 mark and the 8-byte length that makes 65, so
    // its padding needs a second 64-byte block.
    const std::pair<std::string, const char*> cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // A failure is labelled with the size, since the last message is a million letters long.
    for (const auto& [message, digest] : cases)
        EXPECT_EQ(Hex(Sha256Of(message)), digest) << message.size();
}

TEST(Sha256Test, PiecesHashAsTheWhole) {
    const std::string message(200, 'x');
    Sha256 hash;
    // 63 bytes stop one short of a block, the next 2 fill it and begin another, and the last 135
    // finish that one, fill a whole block and leave 8 for Finish.
    hash.Update(message.substr(0, 63));
    hash.Update(message.substr(63, 2));
    hash.Update(message.substr(65));
    EXPECT_EQ(hash.Finish(), Sha256Of(message));
}

// RFC 4231 test cases 1, 2, 6 (a key longer than a block) and 7.
TEST(HmacSha256Test, Rfc4231Vectors) {
    // 131 bytes exceed the 64-byte block, so HMAC first replaces this key with its hash.
    const std::string longKey(131, '\xaa');
    const struct {
        std::string key;
        std::string data;
        const char* mac;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {longKey, "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {longKey,
         "This is a test using a larger than block-size key and a larger than block-size data. "
         "The key needs to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(HmacSha256(c.key, c.data)), c.mac) << c.data;
}

// RFC 7914 section 11, and the widely published c=4096 vector of RFC 6070's inputs.
TEST(Pbkdf2Sha256Test, PublishedVectors) {
    // 64 bytes are two 32-byte HMAC outputs, so the numbering of the output blocks is tested too;
    // the 32-byte case below needs only the first.
    EXPECT_EQ(Hex(Pbkdf2Sha256("passwd", "salt", 1, 64)),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    EXPECT_EQ(Hex(Pbkdf2Sha256("Password", "NaCl", 80000, 64)),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
              "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
    EXPECT_EQ(Hex(Pbkdf2Sha256("password", "salt", 4096, 32)),
              "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
}

}  // namespace
}  // namespace kyt::admin::crypto
