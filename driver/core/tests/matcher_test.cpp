// The precomputed IsDenied against the plain table scan, on random tables built
// from a small alphabet so that rule paths, exception texts and paths meet;
// each with the texts in either form (automaton, trie) and either letter case
// of the exception texts (folded as on Windows, exact as on the host).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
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

// The texts in the trie (as in tables too large for the automaton) or not, and
// the exception texts' letter case.
using Form = std::tuple<bool, TextCase>;

std::string FormName(const ::testing::TestParamInfo<Form>& form) {
    return std::string(std::get<0>(form.param) ? "Trie" : "Automaton") +
           (std::get<1>(form.param) == TextCase::kExact ? "Exact" : "Folded");
}

class MatcherForms : public MatcherTest, public ::testing::WithParamInterface<Form> {
  protected:
    MatcherForms() { options.exceptionCase = std::get<1>(GetParam()); }
    bool Trie() const { return std::get<0>(GetParam()); }
    void LoadForm(ImageBuilder& image) {
        Load(image);
        ASSERT_NE(state.matcher, nullptr);
        if (Trie()) {
            FreeMatcher(fake, state.matcher);
            state.matcher = BuildMatcher(fake, state.ruleTable, state.exceptionCase, 0);
            ASSERT_NE(state.matcher, nullptr);
        }
        ASSERT_EQ(MatcherUsesAutomaton(*state.matcher), !Trie());
    }
    void LoadForm(std::vector<RuleSpec> rules) {
        ImageBuilder image;
        for (const RuleSpec& r : rules)
            image.Rule(r);
        LoadForm(image);
    }
};

const auto kForms = ::testing::Combine(::testing::Bool(),
                                       ::testing::Values(TextCase::kFoldAscii, TextCase::kExact));

INSTANTIATE_TEST_SUITE_P(Forms, MatcherForms, kForms, FormName);

TEST_P(MatcherForms, AgreeWithThePlainScan) {
    for (int round = 0; round < 300; ++round) {
        ImageBuilder image;
        size_t rules = 1 + rng_() % 12;
        for (size_t r = 0; r < rules; ++r) {
            RuleSpec spec{Word(6), Kinds(), Kinds(), {}, rng_() % 4 == 0, rng_() % 3 == 0};
            size_t texts = rng_() % 5;
            for (size_t j = 0; j < texts; ++j)
                spec.exceptions.push_back(Word(4));
            image.Rule(spec);
        }
        LoadForm(image);
        for (int probe = 0; probe < 40; ++probe) {
            std::string path = Word(14);
            for (uint8_t kind = 0; kind <= 7; ++kind) {
                ASSERT_EQ(RuleVerdictOf(state, T(path), kind),
                          RuleVerdictOfPlain(state, T(path), kind))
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
class AdversarialTables : public MatcherForms {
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

INSTANTIATE_TEST_SUITE_P(Forms, AdversarialTables, kForms, FormName);

TEST_P(AdversarialTables, AgreeWithThePlainScan) {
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
            // A third of the rules audit, so both modes meet on one path.
            RuleSpec spec{path, Kinds(), Kinds(), {}, rng_() % 3 == 0, rng_() % 3 == 0};
            for (size_t j = rng_() % 6; j > 0; --j)
                spec.exceptions.push_back(
                    (rng_() % 3 == 0 ? Substring(path + Text(2)) : Text(2)).substr(0, 128));
            image.Rule(spec);
        }
        LoadForm(image);
        for (int probe = 0; probe < 60; ++probe) {
            std::string base = paths[rng_() % paths.size()];
            std::string path = rng_() % 5 == 0 ? Text(6) : Twist(base) + Text(3);
            if (rng_() % 4 == 0)
                path = base + (rng_() % 2 == 0 ? "\\" : "");  // whole-path forms
            for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 255}) {
                const auto kind = static_cast<uint8_t>(k);
                ASSERT_EQ(RuleVerdictOf(state, T(path), kind),
                          RuleVerdictOfPlain(state, T(path), kind))
                    << "round " << round << " path " << path << " kind " << int{kind};
            }
        }
    }
}

// Rule paths of a word or more: the matcher looks rules up by the word where the
// shortest one ends. Up to 64 rules (the upper half of the rule bits too), on two
// volumes, with probes that spell that word as a rule does, in another letter case
// or a byte off, that end before it, or that leave every rule.
TEST_P(AdversarialTables, RulesLookedUpByTheirKeyAgreeWithThePlainScan) {
    for (int round = 0; round < 200; ++round) {
        ImageBuilder image;
        std::vector<std::string> paths;
        size_t rules = 1 + rng_() % (round % 2 == 0 ? 8 : 64);
        for (size_t r = 0; r < rules; ++r) {
            std::string path =
                !paths.empty() && rng_() % 3 == 0
                    ? paths[rng_() % paths.size()] + Text(1)
                    : "\\Device\\HarddiskVolume" + std::to_string(2 + rng_() % 2) + "\\" + Text(3);
            paths.push_back(path);
            RuleSpec spec{path, Kinds(), Kinds(), {}, rng_() % 3 == 0, rng_() % 4 == 0};
            for (size_t j = rng_() % 3; j > 0; --j)
                spec.exceptions.push_back(Text(2).substr(0, 128));
            image.Rule(spec);
        }
        LoadForm(image);
        for (int probe = 0; probe < 60; ++probe) {
            const std::string& base = paths[rng_() % paths.size()];
            std::string path;
            switch (rng_() % 4) {
                case 0:
                    path = Twist(base) + Text(3);
                    break;
                case 1:
                    path = base.substr(0, rng_() % (base.size() + 1));
                    break;
                case 2:
                    path = "\\Device\\HarddiskVolume4\\" + Text(4);
                    break;
                default:
                    path = base + (rng_() % 2 == 0 ? "\\" : "");
            }
            for (uint8_t kind = 1; kind <= 6; ++kind) {
                ASSERT_EQ(RuleVerdictOf(state, T(path), kind),
                          RuleVerdictOfPlain(state, T(path), kind))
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
    // Path, array and texts of both rules (8), the text order, the rule paths,
    // then the automaton with its dense table (retried without).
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

TEST_P(MatcherForms, HitsFollowSuffixLinks) {
    // "aab" inside "xaaab": the automaton must fall back from "aa" to "a".
    LoadForm({{"", "M", "M", {"aab"}},
              {"", "M", "M", {"b"}},
              {"", "M", "M", {"zz"}},
              {"", "M", "M", {""}}});
    const bool folded = std::get<1>(GetParam()) == TextCase::kFoldAscii;
    EXPECT_EQ(MatcherExceptionHits(*state.matcher, T("xAAAB")), folded ? 0b1011u : 0b1000u);
    EXPECT_EQ(MatcherExceptionHits(*state.matcher, T("xaaab")), 0b1011u);
    EXPECT_EQ(MatcherExceptionHits(*state.matcher, T("")), 0b1000u);  // an empty text is everywhere
}

// Exact texts: an exception applies to its own spelling only, also where it reaches into
// the rule path (the scan over the rule path is not the path's when the head is spelled
// otherwise); the rule path itself still folds.
class ExactTexts : public MatcherForms {};
INSTANTIATE_TEST_SUITE_P(Forms, ExactTexts,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(TextCase::kExact)),
                         FormName);

TEST_P(ExactTexts, KeepTheirSpellingWhileRulePathsFold) {
    LoadForm({{"\\Device\\HarddiskVolume3\\www\\",
               "C",
               "C",
               {"\\upload\\", "\\Device\\HarddiskVolume3\\www\\pub\\"}}});
    struct Case {
        const char* path;
        bool denied;
    } cases[] = {
        {"\\Device\\HarddiskVolume3\\www\\upload\\a\\", false},
        {"\\Device\\HarddiskVolume3\\www\\UPLOAD\\a\\", true},
        {"\\Device\\HarddiskVolume3\\www\\Upload\\a\\", true},
        {"\\device\\harddiskvolume3\\WWW\\upload\\a\\", false},  // another folder, still a task's
        {"\\Device\\HarddiskVolume3\\www\\pub\\a\\", false},
        {"\\Device\\HarddiskVolume3\\WWW\\pub\\a\\", true},
        {"\\DEVICE\\HarddiskVolume3\\www\\pub\\a\\", true},
        {"\\Device\\HarddiskVolume3\\www\\a\\", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDenied(state, T(c.path), kKindCreate), c.denied) << c.path;
        EXPECT_EQ(IsDeniedPlain(state, T(c.path), kKindCreate), c.denied) << c.path;
    }
}

TEST_P(MatcherForms, WorstCaseTableStaysExact) {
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
    LoadForm(image);
    std::string path = "\\" + std::string(1022, 'a');
    EXPECT_TRUE(IsDenied(state, T(path), kKindModify));
    EXPECT_TRUE(IsDeniedPlain(state, T(path), kKindModify));
    path.replace(500, 2, "bb");  // an exception of every rule but the last
    EXPECT_TRUE(IsDenied(state, T(path), kKindModify));
    path.replace(700, 2, "cc");  // and one of the last
    EXPECT_FALSE(IsDenied(state, T(path), kKindModify));
    EXPECT_FALSE(IsDeniedPlain(state, T(path), kKindModify));
}

// 64 rules of distinct 128-byte texts, up to 64 each: the largest table, with
// the most trie states per text byte. The matcher, while built and after, stays
// within the budget in either form (the automaton while it fits), keeps only
// the rule paths in nonpaged pool, and answers as the plain scan does.
TEST_F(MatcherTest, LargeTablesStayWithinTheMemoryBudget) {
    struct Case {
        int textsPerRule;
        bool automaton;
    };
    for (Case c : {Case{5, true}, Case{6, false}, Case{64, false}}) {
        SCOPED_TRACE(c.textsPerRule);
        ImageBuilder image;
        std::vector<RuleSpec> rules;
        for (int r = 0; r < 64; ++r) {
            RuleSpec spec{
                "\\Device\\HarddiskVolume2\\site" + std::to_string(r) + "\\", "M", "M", {}};
            for (int j = 0; j < c.textsPerRule; ++j) {
                std::string text = "\\";
                while (text.size() < 128)
                    text += static_cast<char>('a' + rng_() % 26);
                spec.exceptions.push_back(text);
            }
            image.Rule(spec);
            rules.push_back(spec);
        }
        Load(image);
        ASSERT_NE(state.matcher, nullptr);
        FreeMatcher(fake, state.matcher);
        const size_t paged = fake.LiveBytes(PoolType::kPaged);
        const size_t nonPaged = fake.LiveBytes(PoolType::kNonPaged);
        fake.ResetPeak();
        state.matcher = BuildMatcher(fake, state.ruleTable, state.exceptionCase);
        ASSERT_NE(state.matcher, nullptr);
        EXPECT_EQ(MatcherUsesAutomaton(*state.matcher), c.automaton);
        const size_t pagedPeak = fake.PeakBytes(PoolType::kPaged) - paged;
        const size_t nonPagedPeak = fake.PeakBytes(PoolType::kNonPaged) - nonPaged;
        EXPECT_LE(pagedPeak + nonPagedPeak, kMatcherBudgetBytes);
        EXPECT_LE(nonPagedPeak, size_t{16} << 10);  // the folded rule paths and their header
        for (size_t r = 0; r < 64; r += 7) {
            const std::string& text = rules[r].exceptions[r % rules[r].exceptions.size()];
            const std::string base = rules[r].path + "x";
            const std::string other = rules[(r + 1) % 64].exceptions[0];
            for (const std::string& path : {base + text + "\\", base + text.substr(0, 127) + "\\",
                                            base + other + "\\", text + "\\"}) {
                ASSERT_EQ(IsDenied(state, T(path), kKindModify),
                          IsDeniedPlain(state, T(path), kKindModify))
                    << path;
            }
            EXPECT_FALSE(IsDenied(state, T(base + text + "\\"), kKindModify));
            EXPECT_TRUE(IsDenied(state, T(base + other + "\\"), kKindModify));
        }
    }
}

// Every allocation of either form failing in turn: no matcher or a whole one,
// nothing left behind (the fixture counts the blocks).
TEST_F(MatcherTest, AllocationFailuresWhileBuildingLeaveNothingBehind) {
    Load({{"\\a", "M", "M", {"ab", ".log", "b\\"}}, {"\\", "MD", "D", {"x"}}});
    for (size_t budget : {kMatcherBudgetBytes, size_t{0}}) {
        for (int n = 1; n <= 6; ++n) {
            fake.FailAllocationNumber(n);
            ExceptionMatcher* m = BuildMatcher(fake, state.ruleTable, state.exceptionCase, budget);
            fake.AllowAllocations();
            if (m != nullptr) {
                EXPECT_EQ(MatcherExceptionHits(*m, T("\\ab.LOG\\x")), 0b11u) << n;
                FreeMatcher(fake, m);
            }
        }
    }
}

}  // namespace
}  // namespace kyt::core::test
