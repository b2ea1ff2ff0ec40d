// Writes the installer's default config.db: the installer's settings, no task, in the
// stored form with the build's configuration key. Run at build time; deterministic.
// Usage: kyt_default_config OUTPUT
#include <cstdio>
#include <string>

#include "common/config/config_document.h"
#include "common/config/config_writer.h"
#include "common/config/stored_form.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kyt_default_config OUTPUT\n");
        return 2;
    }
    const std::string stored = kyt::EncipherToText(
        kyt::BuildConfigDocument(kyt::ConfigDocument{kyt::InstallerSettings(), {}}));
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(stored.data(), 1, stored.size(), out) == stored.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
