// The scenario table of tests/scenarios, shared by the suites that replay it (kyttool over
// the host core, kytkernel over the driver files): NAME.txt with its output NAME.expected.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kyt::scenario::testing {

inline std::filesystem::path ScenarioFolder() {
    return std::filesystem::path(KYT_SOURCE_DIR) / "tests" / "scenarios";
}

// The scenarios' names (NAME of NAME.txt), sorted so test names keep their order.
inline std::vector<std::string> ScenarioNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ScenarioFolder())) {
        if (entry.path().extension() == ".txt")
            names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A test name from a scenario's name ('-' is not allowed in one).
inline std::string TestNameOf(std::string name) {
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

}  // namespace kyt::scenario::testing
