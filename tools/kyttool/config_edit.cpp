#include "tools/kyttool/config_edit.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>

#include "admin/config_store.h"
#include "common/config/config_reader.h"
#include "tools/kyttool/config_tool.h"

namespace kyt::tool {

bool LoadDocument(const std::string& path, Io& io, ConfigDocument& document) {
    std::string plaintext;
    if (!LoadPlaintext(Args{path}, "", io, plaintext))
        return false;
    document = ParseConfigDocument(plaintext);
    return true;
}

bool SaveDocument(const std::string& path, const ConfigDocument& document, Io& io) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path temp = target;
    temp += ".kyttool-new";
    const std::string stored = admin::StoredOfDocument(document);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << stored;
        out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            Fail(io, "cannot write " + temp.string());
            return false;
        }
    }
    std::error_code error;
    fs::rename(temp, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        Fail(io, "cannot replace " + path + ": " + error.message());
        return false;
    }
    return true;
}

bool ParseTaskNumber(const std::string& text, size_t count, size_t& number) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    number = std::stoul(text);
    return number >= 1 && number <= count;
}

}  // namespace kyt::tool
