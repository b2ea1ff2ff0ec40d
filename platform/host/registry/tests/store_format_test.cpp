// The registry file text: what is written reads back, and damage is refused whole.
#include <gtest/gtest.h>

#include "platform/host/registry/store_format.h"
#include "platform/host/registry/upcase.h"

namespace kyt::hostreg {
namespace {

// The name must not equal a sibling's after Upcase: emplace would then insert nothing and the
// returned reference would have no owner in the tree.
KeyNode& AddChild(Tree& tree, KeyNode& parent, std::u16string name) {
    auto node = std::make_unique<KeyNode>();
    node->id = tree.nextId++;
    node->name = std::move(name);
    // Taken before the pointer moves into the map. The node itself stays where it is on the heap,
    // so the reference remains good.
    KeyNode& ref = *node;
    parent.children.emplace(Upcase(ref.name), std::move(node));
    return ref;
}

// With nextid 9 and the roots holding 1 to 4, an added key may use ids 5 to 8. The damage cases
// below rely on that range.
constexpr char kHeader[] = "KytHostRegistry 1\ngeneration 3\nnextid 9\n";
constexpr char kRoots[] =
    "key 1 HKEY_LOCAL_MACHINE\nkey 2 HKEY_CURRENT_USER\nkey 3 HKEY_CLASSES_ROOT\nkey 4 "
    "HKEY_USERS\n";

TEST(HostRegistryFormat, OddNamesAndDataReadBackExactly) {
    Tree tree;
    tree.generation = 41;
    KeyNode& services = AddChild(tree, tree.Root(Hive::LocalMachine), u"SYSTEM");
    // The ids run in order of creation: SYSTEM gets 5, this key 6, its child 7 and .DEFAULT 8,
    // which leaves nextId at 9.
    KeyNode& odd = AddChild(tree, services, u"Kyt软件 100% ");
    AddChild(tree, odd, u"KytGuard Instance");
    odd.values.push_back({u"", kRegSz, {'x', 0, 0, 0}});
    // Line end, tab, percent sign and backslash in one name, with no data at all. The next value
    // has a NUL and an unpaired surrogate as its name, which has no valid UTF-8 form, and the
    // largest 32-bit type.
    odd.values.push_back({u"back\\slash%\n\t", kRegBinary, {}});
    odd.values.push_back(
        {std::u16string{u'\0', static_cast<char16_t>(0xD800)}, 0xFFFFFFFFu, {0xff}});
    AddChild(tree, tree.Root(Hive::Users), u".DEFAULT");

    const std::string text = SerializeTree(tree);
    // Each of the two Chinese characters becomes a percent sign and four hex digits. The literal
    // percent sign is escaped the same way, as %0025, so it can't be taken for an escape. The
    // trailing space stays as it is.
    EXPECT_NE(text.find("key 6 HKEY_LOCAL_MACHINE\\SYSTEM\\Kyt%8F6F%4EF6 100%0025 \n"),
              std::string::npos)
        << text;
    Tree back;
    std::string error;
    ASSERT_TRUE(ParseTree(text, back, error)) << error;
    EXPECT_EQ(back.generation, 41u);
    EXPECT_EQ(back.nextId, tree.nextId);
    // Writing the parsed tree again compares every key and value at once, including those not
    // checked one by one below.
    EXPECT_EQ(SerializeTree(back), text);
    // Looked up in another letter case than it was created with, so the parser must have filed the
    // children under their upper-cased names.
    const KeyNode* readOdd = back.Find(Hive::LocalMachine, {u"system", u"KYT软件 100% "});
    ASSERT_NE(readOdd, nullptr);
    EXPECT_EQ(readOdd->id, odd.id);
    ASSERT_EQ(readOdd->values.size(), 3u);
    EXPECT_EQ(readOdd->values[1].name, u"back\\slash%\n\t");
    EXPECT_EQ(readOdd->values[2].name, odd.values[2].name);
    EXPECT_EQ(readOdd->values[2].type, 0xFFFFFFFFu);
}

struct DamageCase {
    const char* what;
    std::string text;
};

// Each case pairs a label for the failure message with a text that ParseTree must refuse.
std::vector<DamageCase> DamageCases() {
    // A valid body that many cases extend by one bad record. SealBody adds the trailer, so those
    // are refused for the record and not for a missing seal. Examples: ids 5 and 6 are free, but
    // "a" and "A" are the same name; id 9 is not below nextid 9; type 4294967296 is one more than
    // 32 bits hold; and 18446744073709551615 is the largest 64-bit number, so the next id would
    // wrap to 0.
    const std::string good = std::string(kHeader) + kRoots;
    return {
        {"empty", ""},
        {"unsealed", good},
        {"wrong checksum", good + "end 0000000000000000\n"},
        {"no line end after trailer", SealBody(good).substr(0, SealBody(good).size() - 1)},
        {"not a registry", SealBody("hello\n")},
        {"header only half", SealBody("KytHostRegistry 1\n")},
        {"bad generation", SealBody("KytHostRegistry 1\ngeneration -1\nnextid 9\n")},
        {"next id overflow",
         SealBody("KytHostRegistry 1\ngeneration 1\nnextid 99999999999999999999\n")},
        {"key before parent", SealBody(good + "key 5 HKEY_LOCAL_MACHINE\\A\\B\n")},
        {"duplicate key", SealBody(good + "key 5 HKEY_USERS\\a\nkey 6 HKEY_USERS\\A\n")},
        {"id reused", SealBody(good + "key 5 HKEY_USERS\\a\nkey 5 HKEY_USERS\\b\n")},
        {"id of a root", SealBody(good + "key 2 HKEY_USERS\\a\n")},
        {"id not below next id", SealBody(good + "key 9 HKEY_USERS\\a\n")},
        {"root twice", SealBody(good + "key 1 HKEY_LOCAL_MACHINE\n")},
        {"root with wrong id", SealBody(std::string(kHeader) + "key 2 HKEY_LOCAL_MACHINE\n")},
        {"unknown root", SealBody(good + "key 5 HKEY_NOWHERE\\a\n")},
        {"empty key name", SealBody(good + "key 5 HKEY_USERS\\\n")},
        {"bad escape", SealBody(good + "key 5 HKEY_USERS\\%12\n")},
        {"escaped separator in a key name", SealBody(good + "key 5 HKEY_USERS\\a%005Cb\n")},
        {"next id near wrapping",
         SealBody("KytHostRegistry 1\ngeneration 1\nnextid 18446744073709551615\n")},
        {"raw byte above ASCII", SealBody(good + "key 5 HKEY_USERS\\\xe8\xbd\xaf\n")},
        {"carriage return", SealBody(good + "key 5 HKEY_USERS\\a\r\n")},
        {"value before any key", SealBody(std::string(kHeader) + "value 1 00 v\n")},
        {"odd hex", SealBody(good + "value 1 0 v\n")},
        {"bad hex", SealBody(good + "value 1 zz v\n")},
        {"value without name field", SealBody(good + "value 1 00\n")},
        {"duplicate value", SealBody(good + "value 1 - v\nvalue 4 - V\n")},
        {"type overflow", SealBody(good + "value 4294967296 - v\n")},
        {"unknown record", SealBody(good + "link 5 x\n")},
    };
}

TEST(HostRegistryFormat, DamagedTextIsRefusedWithAReason) {
    for (const DamageCase& c : DamageCases()) {
        Tree tree;
        // A new Tree starts at generation 0, so 77 also reveals a parser that resets its output
        // before it fails.
        tree.generation = 77;
        std::string error;
        EXPECT_FALSE(ParseTree(c.text, tree, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(tree.generation, 77u) << c.what << ": output touched";
    }
}

TEST(HostRegistryFormat, EveryCutOfAGoodFileIsRefused) {
    Tree tree;
    KeyNode& key = AddChild(tree, tree.Root(Hive::LocalMachine), u"SOFTWARE");
    key.values.push_back({u"DisplayName", kRegSz, {'K', 0, 0, 0}});
    const std::string text = SerializeTree(tree);
    // Stops short of the full size, since the whole text is valid. The last cut lacks just the
    // final line end, and even that must be refused.
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        Tree out;
        std::string error;
        EXPECT_FALSE(ParseTree(text.substr(0, cut), out, error)) << "cut at " << cut;
    }
}

}  // namespace
}  // namespace kyt::hostreg
