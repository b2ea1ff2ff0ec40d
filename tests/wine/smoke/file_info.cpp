// Prints what Windows tells about a program file: its version resource as the version
// functions read it (the fixed versions and the texts of its first translation) and the
// subsystem in its PE header, one "Name=value" line each, in UTF-8.
// Usage: kyt_wine_file_info FILE; exit code 1 when the file has no version resource.
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Passing -1 makes the conversion include the terminator in its count, so the last byte is cut off
// afterwards: L"1.0" gives a size of 4 and a result of 3 bytes. A failed size query still leaves
// one byte to cut, so the result is then empty.
std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

std::string Dotted(DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." +
           std::to_string(HIWORD(low)) + "." + std::to_string(LOWORD(low));
}

// Expects a block already filled by GetFileVersionInfoW. The pointers VerQueryValueW hands back
// point into that block, so they are not freed and hold only as long as info does.
void PrintTexts(const std::vector<unsigned char>& info) {
    struct Translation {
        WORD language;
        WORD codePage;
    };
    void* found = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &found, &length) ||
        length < sizeof(Translation)) {
        std::printf("Translation=none\n");
        return;
    }
    const auto* translation = static_cast<const Translation*>(found);
    wchar_t block[64];
    // The string table is named by language and code page as four hex digits each: 0x0804 and
    // 0x04B0 give \StringFileInfo\080404b0\. That is 25 characters, well within the 64.
    std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language,
                  translation->codePage);
    for (const wchar_t* name : {L"FileVersion", L"ProductVersion", L"FileDescription",
                                L"InternalName", L"OriginalFilename", L"CompanyName"}) {
        const std::wstring query = std::wstring(block) + name;
        // A name the table lacks prints no line at all, so a reader of the output must allow for
        // missing names.
        if (VerQueryValueW(info.data(), query.c_str(), &found, &length) && length > 0) {
            std::printf("%s=%s\n", Utf8(name).c_str(),
                        Utf8(static_cast<const wchar_t*>(found)).c_str());
        }
    }
}

bool PrintVersion(const wchar_t* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    std::vector<unsigned char> info(size);
    void* fixed = nullptr;
    UINT length = 0;
    // The order of the tests matters: the size is checked before the block is loaded, and the
    // block is loaded before it is queried. Nothing is printed until all of them pass.
    if (size == 0 || !GetFileVersionInfoW(path, 0, size, info.data()) ||
        !VerQueryValueW(info.data(), L"\\", &fixed, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        return false;
    }
    const auto* versions = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    std::printf("FixedFileVersion=%s\n",
                Dotted(versions->dwFileVersionMS, versions->dwFileVersionLS).c_str());
    std::printf("FixedProductVersion=%s\n",
                Dotted(versions->dwProductVersionMS, versions->dwProductVersionLS).c_str());
    PrintTexts(info);
    return true;
}

// The optional header's Subsystem field lies at the same offset in PE32 and PE32+.
void PrintSubsystem(const wchar_t* path) {
    std::vector<char> header(4096, 0);
    if (std::FILE* file = _wfopen(path, L"rb")) {
        // Shrinking to the bytes really read lets the size tests below cover short files. If the
        // file can't be opened, the buffer keeps its 4096 zeros and fails the signature test
        // instead.
        header.resize(std::fread(header.data(), 1, header.size(), file));
        std::fclose(file);
    }
    if (header.size() < sizeof(IMAGE_DOS_HEADER)) {
        std::printf("Subsystem=none\n");
        return;
    }
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(header.data());
    // The 4 is the length of the PE signature. With e_lfanew at 128 this is 128 + 4 + 20 + 68 =
    // 220.
    const std::size_t subsystemAt = static_cast<std::size_t>(dos->e_lfanew) + 4 +
                                    sizeof(IMAGE_FILE_HEADER) +
                                    offsetof(IMAGE_OPTIONAL_HEADER32, Subsystem);
    // A negative e_lfanew would wrap in the unsigned sum, so it is refused separately. A header
    // lying beyond the bytes read also ends as "none".
    if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew < 0 ||
        subsystemAt + sizeof(WORD) > header.size()) {
        std::printf("Subsystem=none\n");
        return;
    }
    WORD subsystem = 0;
    // Copied rather than read through a pointer, since e_lfanew comes from the file and need not
    // be aligned.
    std::memcpy(&subsystem, header.data() + subsystemAt, sizeof subsystem);
    std::printf("Subsystem=%u\n", static_cast<unsigned>(subsystem));
}

}  // namespace

int main() {
    int count = 0;
    // The wide command line keeps path characters that the ANSI arguments of main could lose. The
    // array is one allocation, released by LocalFree after its last use.
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 2) {
        std::printf("usage: kyt_wine_file_info FILE\n");
        return 2;
    }
    // The result is kept so that the subsystem is printed even for a file without version data.
    const bool hasVersion = PrintVersion(arguments[1]);
    PrintSubsystem(arguments[1]);
    LocalFree(arguments);
    return hasVersion ? 0 : 1;
}
