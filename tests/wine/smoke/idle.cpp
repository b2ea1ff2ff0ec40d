// A program that only waits: the process smoke program finds it by its image name and
// ends it. A copy named kyt_wine_quick.exe instead leaves a file "quick.ran" beside it
// and ends at once, for the elevated start that is waited for.
#include <windows.h>

#include <string>

int main() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring self(path, length);
    const std::wstring::size_type slash = self.find_last_of(L'\\');
    if (self.compare(slash + 1, std::wstring::npos, L"kyt_wine_quick.exe") == 0) {
        Sleep(500);  // the caller must have waited for this
        const std::wstring marker = self.substr(0, slash + 1) + L"quick.ran";
        HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        CloseHandle(file);
        return 5;
    }
    Sleep(60000);
    return 3;
}
