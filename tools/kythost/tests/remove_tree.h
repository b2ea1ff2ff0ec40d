// Removes a test machine's folder. The console hosts of ended programs may still write
// their exit records for a moment after the services have stopped, so a removal that
// meets a new file is tried again.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace kyt::testing {

inline void RemoveTree(const std::string& folder) {
    for (int attempt = 0; attempt < 40; ++attempt) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        if (!std::filesystem::exists(folder, error)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace kyt::testing
