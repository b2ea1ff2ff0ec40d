// A driver state for decisions: two drives, the installation folder as guarded prefix,
// the current process php-cgi.exe with its image, and rule sets loaded from specs.
#pragma once

#include <string>
#include <vector>

#include "driver/core/tests/core_fixture.h"

namespace kyt::core::test {

inline const std::string kWeb = "\\Device\\HarddiskVolume2\\web";  // names carry no "\"
inline const std::string kInstall = "\\Device\\HarddiskVolume1\\KytSoft\\";

inline uint32_t CreateWord(uint32_t disposition, uint32_t options) {
    return disposition << 24 | options;
}

class DecisionTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        fake.SetImage(1234, "\\Device\\HarddiskVolume1\\php\\php-cgi.exe");
        Drives({{"C:", "\\Device\\HarddiskVolume1"}, {"D:", "\\Device\\HarddiskVolume2"}});
        Prefix(kInstall);
    }
    void Rules(std::vector<RuleSpec> rules, uint8_t selfGuard = 0) {
        ImageBuilder image;
        image.Settings(1, selfGuard, 1, 0);
        for (const RuleSpec& r : rules)
            image.Rule(r);
        Load(image);
    }
    // The operation word and path of the one record queued since the last drain, or
    // "<none>"; the clock moves on, so that the next refusal is no repeat.
    std::string DrainedKindAndPath() {
        std::string r = Drain();
        fake.second = (fake.second + 1) % 60;
        if (r.empty())
            return "<none>";
        size_t end = r.rfind("{#}");
        size_t path = r.rfind('|', end);
        size_t kind = r.rfind('|', path - 1);
        return r.substr(kind + 1, path - kind - 1) + " " + r.substr(path + 1, end - path - 1);
    }
};

// Record words of the kinds.
inline const std::string kWordRead = "\xB6\xC1\xC8\xA1";
inline const std::string kWordCreate = "\xB4\xB4\xBD\xA8";
inline const std::string kWordModify = "\xD0\xDE\xB8\xC4";
inline const std::string kWordExecute = "\xD6\xB4\xD0\xD0";
inline const std::string kWordDelete = "\xC9\xBE\xB3\xFD";
inline const std::string kWordRename = "\xD6\xD8\xC3\xFC\xC3\xFB";

}  // namespace kyt::core::test
