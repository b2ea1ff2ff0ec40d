// The precomputed IsDenied against the plain table scan, on random tables built
// from a small alphabet so that rule paths, exception texts and paths meet.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "driver/core/matcher.h"
#include "driver/core/tests/core_fixture.h"

namespace kyt::core::test {
namespace {

class MatcherTest : public CoreTest {
  protected:
    std::string Word(size_t maxLength) {
        static const std::vector<std::string> pieces = {"\\",   "a",    "A",   "b",    "ab",  "\\a",
                                                        "\xC4", "\xE4", "aab", ".log", ".LOG"};
        std::string s;
        size_t n = rng_() % (maxLength + 1);
        while (s.size() < n)
            s += pieces[rng_() % pieces.size()];
        return s.substr(0, n);
    }
    std::string Kinds() {
        std::string k;
        for (char c : std::string("RMDXCN")) {
            if (rng_() % 2 != 0)
                k += c;
        }
        return k;
    }
    std::mt19937 rng_{12345};
};

TEST_F(MatcherTest, AgreesWithThePlainScan) {
    for (int round = 0; round < 300; ++round) {
        ImageBuilder image;
        size_t rules = 1 + rng_() % 12;
        for (size_t r = 0; r < rules; ++r) {
            RuleSpec spec{Word(6), Kinds(), Kinds(), {}, rng_() % 4 == 0};
            size_t texts = rng_() % 5;
            for (size_t j = 0; j < texts; ++j)
                spec.exceptions.push_back(Word(4));
            image.Rule(spec);
        }
        Load(image);
        ASSERT_NE(state.matcher, nullptr);
        for (int probe = 0; probe < 40; ++probe) {
            std::string path = Word(14);
            for (uint8_t kind = 0; kind <= 7; ++kind) {
                ASSERT_EQ(IsDenied(state, T(path), kind), IsDeniedPlain(state, T(path), kind))
                    << "round " << round << " path " << path << " kind " << int{kind};
            }
        }
    }
}

// Tables made to break a fast matcher: rule paths past one 8-byte word (the
// word-wise compare), nested and whole-path rules, overlapping and empty
// exception texts, bytes at the edges of A-Z and their non-ASCII twins that
// differ by 0x20 too but must not fold, probes that differ from a rule path
// only in letter case or in such a byte.
class AdversarialTables : public MatcherTest {
  protected:
    std::string Piece() {
        static const std::vector<std::string> pieces = {"\\",   "\\Device\\HarddiskVolume2\\",
                                                        "a",    "A",
                                                        "z",    "Z",
                                                        "@",    "`",
                                                        "[",    "{",
                                                        "\xC1", "\xE1",
                                                        "\xDA", "\xFA",
                                                        "\x80", "\xA0",
                                                        "ab",   "aab",
                                                        ".log", "\\a\\"};
        return pieces[rng_() % pieces.size()];
    }
    std::string Text(size_t pieces) {
        std::string s;
        for (size_t n = rng_() % (pieces + 1); n > 0; --n)
            s += Piece();
        return s;
    }
    // Flips the 0x20 bit of some bytes: ASCII letters still match, the rest not.
    std::string Twist(std::string s) {
        for (char& c : s) {
            if (rng_() % 8 == 0)
                c = static_cast<char>(static_cast<uint8_t>(c) ^ 0x20u);
        }
        return s;
    }
    std::string Substring(const std::string& s) {
        if (s.empty())
            return s;
        size_t at = rng_() % s.size();
        return s.substr(at, rng_() % (s.size() - at + 1));
    }
};

TEST_F(AdversarialTables, AgreeWithThePlainScan) {
    for (int round = 0; round < 400; ++round) {
        ImageBuilder image;
        std::vector<std::string> paths;
        size_t rules = 1 + rng_() % 16;
        for (size_t r = 0; r < rules; ++r) {
            // Half the rules nest inside an earlier one.
            std::string path = !paths.empty() && rng_() % 2 == 0
                                   ? paths[rng_() % paths.size()] + Text(2)
                                   : Text(4);
            paths.push_back(path);
            RuleSpec spec{path, Kinds(), Kinds(), {}, rng_() % 3 == 0};
            for (size_t j = rng_() % 6; j > 0; --j)
                spec.exceptions.push_back(
                    (rng_() % 3 == 0 ? Substring(path + Text(2)) : Text(2)).substr(0, 128));
            image.Rule(spec);
        }
        Load(image);
        ASSERT_NE(state.matcher, nullptr);
        for (int probe = 0; probe < 60; ++probe) {
            std::string base = paths[rng_() % paths.size()];
            std::string path = rng_() % 5 == 0 ? Text(6) : Twist(base) + Text(3);
            if (rng_() % 4 == 0)
                path = base + (rng_() % 2 == 0 ? "\\" : "");  // whole-path forms
            for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 255}) {
                const auto kind = static_cast<uint8_t>(k);
                ASSERT_EQ(IsDenied(state, T(path), kind), IsDeniedPlain(state, T(path), kind))
                    << "round " << round << " path " << path << " kind " << int{kind};
            }
        }
    }
}

TEST_F(MatcherTest, WithoutTheDenseTableTheSparseFormAnswers) {
    ImageBuilder image;
    image.Rule({"\\", "MD", "M", {"aab", "ab\\", ".LOG"}});
    image.Rule({"\\a", "M", "", {"b"}});
    ASSERT_EQ(StoreRuleSet(state, image.bytes.data(), 607752), 0u);
    // Path, array and texts of both rules (8), the trie, the tables, then the dense table.
    fake.FailAllocationNumber(11);
    ApplyPendingRuleSet(state);
    ASSERT_NE(state.matcher, nullptr);
    for (int probe = 0; probe < 2000; ++probe) {
        std::string path = Word(16);
        for (uint8_t kind = 1; kind <= 6; ++kind) {
            ASSERT_EQ(IsDenied(state, T(path), kind), IsDeniedPlain(state, T(path), kind)) << path;
        }
    }
}

TEST_F(MatcherTest, HitsFollowSuffixLinks) {
    // "aab" inside "xaaab": the automaton must fall back from "aa" to "a".
    Load({{"", "M", "M", {"aab"}},
          {"", "M", "M", {"b"}},
          {"", "M", "M", {"zz"}},
          {"", "M", "M", {""}}});
    ASSERT_NE(state.matcher, nullptr);
    EXPECT_EQ(MatcherExceptionHits(*state.matcher, T("xAAAB")), 0b1011u);
    EXPECT_EQ(MatcherExceptionHits(*state.matcher, T("")), 0b1000u);  // an empty text is everywhere
}

TEST_F(MatcherTest, WorstCaseTableStaysExact) {
    ImageBuilder image;
    for (int r = 0; r < 64; ++r) {
        RuleSpec spec{"\\", "M", "M", {}};
        for (int j = 0; j < 64; ++j) {
            std::string text(126, 'a');
            text += static_cast<char>('b' + (r == 63 ? 1 : 0));  // rule 63 differs
            text += static_cast<char>('b' + j % 20);
            spec.exceptions.push_back(text);
        }
        image.Rule(spec);
    }
    Load(image);
    ASSERT_NE(state.matcher, nullptr);
    std::string path = "\\" + std::string(1022, 'a');
    EXPECT_TRUE(IsDenied(state, T(path), kKindModify));
    EXPECT_TRUE(IsDeniedPlain(state, T(path), kKindModify));
    path.replace(500, 2, "bb");  // an exception of every rule but the last
    EXPECT_TRUE(IsDenied(state, T(path), kKindModify));
    path.replace(700, 2, "cc");  // and one of the last
    EXPECT_FALSE(IsDenied(state, T(path), kKindModify));
    EXPECT_FALSE(IsDeniedPlain(state, T(path), kKindModify));
}

}  // namespace
}  // namespace kyt::core::test
