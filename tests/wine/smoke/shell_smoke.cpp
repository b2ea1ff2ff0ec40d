// Shell and system information through the seam and the shell helpers: the special
// folders, shell links written and read back (Chinese paths too), a shortcut replaced,
// free space, this program's own version resource and the device of drive C:.
#include <cstdint>
#include <string>

#include "common/file.h"
#include "common/shell_helpers.h"
#include "common/text.h"
#include "platform/shell.h"
#include "tests/wine/smoke/check.h"

namespace {

namespace os = kyt::os;

// Folds only A to Z, which is enough for the ASCII paths compared here; Chinese characters pass
// through unchanged. The text is taken by value, so the caller's string keeps its case.
std::u16string Lower(std::u16string text) {
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return text;
}

// Checks the error code here, so callers need to compare only the path.
std::u16string Folder(os::SpecialFolder which) {
    std::u16string path;
    KYT_CHECK_EQ(os::SystemShell().FolderPath(which, path), os::kErrorSuccess);
    return path;
}

bool EndsWith(const std::u16string& text, const std::u16string& end) {
    // The length test must come first: with a text of 3 characters and an end of 8, the unsigned
    // subtraction would wrap to a huge position and compare would throw.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void SpecialFolders() {
    KYT_CHECK_EQ(Lower(Folder(os::SpecialFolder::kWindows)), std::u16string(u"c:\\windows"));
    KYT_CHECK_EQ(Lower(Folder(os::SpecialFolder::kSystem)),
                 std::u16string(u"c:\\windows\\system32"));
    KYT_CHECK_EQ(Lower(Folder(os::SpecialFolder::kSystemWow64)),
                 std::u16string(u"c:\\windows\\syswow64"));
    // The helper must agree with the seam's answer for kSystem above, again without a trailing
    // backslash.
    KYT_CHECK_EQ(Lower(kyt::GetSystemFolder()), std::u16string(u"c:\\windows\\system32"));
    // Only the tail is compared from here on, because the start of these paths depends on the user
    // and the prefix.
    KYT_CHECK(EndsWith(Lower(kyt::GetDesktopFolder()), u"\\desktop"));
    KYT_CHECK(EndsWith(Lower(kyt::GetCommonDesktopFolder()), u"\\desktop"));
    KYT_CHECK(EndsWith(Lower(kyt::GetCommonProgramsFolder()), u"\\start menu\\programs"));
    KYT_CHECK(EndsWith(Lower(Folder(os::SpecialFolder::kCommonStartMenu)), u"\\start menu"));
    KYT_CHECK(kyt::IsDirectoryPath(kyt::GetCommonProgramsFolder()));
    const std::u16string self = kyt::GetModulePath();
    const std::u16string folder = kyt::GetModuleFolder();
    // Links and SystemInformation append names straight to this folder, so the trailing backslash
    // is part of what they rely on.
    KYT_CHECK(EndsWith(folder, u"\\"));
    KYT_CHECK_EQ(self.substr(0, folder.size()), folder);
    KYT_CHECK(EndsWith(self, u"kyt_wine_shell.exe"));
}

// The folder must end in a backslash, since names are appended to it directly. The link folder is
// created first because both links are saved inside it.
void Links(const std::u16string& folder) {
    const std::u16string linkFolder = folder + u"链接";
    KYT_CHECK(kyt::CreateFolderPath(linkFolder));
    const std::u16string link = linkFolder + u"\\防篡改.lnk";
    os::LinkFields fields;
    // Nothing here creates this target; the checks below compare only the strings stored in the
    // link.
    fields.target = folder + u"目标\\KytGuard.exe";
    fields.workingDirectory = folder + u"目标";
    fields.arguments = u"/参数 1";
    fields.description = u"Kyt·防篡改";
    fields.iconPath = folder + u"目标\\KytGuard.exe";
    // Any value other than 0 would do: it lets the later check see that CreateShortcut put the
    // index back to 0.
    fields.iconIndex = 2;
    fields.showCommand = 7;
    KYT_CHECK_EQ(os::SystemShell().SaveLink(link, fields), os::kErrorSuccess);
    os::LinkFields back;
    KYT_CHECK_EQ(os::SystemShell().LoadLink(link, back), os::kErrorSuccess);
    KYT_CHECK_EQ(back.target, fields.target);
    KYT_CHECK_EQ(back.workingDirectory, fields.workingDirectory);
    KYT_CHECK_EQ(back.arguments, fields.arguments);
    KYT_CHECK_EQ(back.description, fields.description);
    KYT_CHECK_EQ(back.iconPath, fields.iconPath);
    KYT_CHECK_EQ(back.iconIndex, 2);
    // Wine reads a stored show command 7 back as 1: the script reads the file's field.
    // CreateShortcut replaces a file: no arguments, no description, icon 0.
    const std::u16string shortcut = linkFolder + u"\\快捷方式.lnk";
    // The file is first filled with arguments, a description and icon 2, so that finding them gone
    // afterwards proves a replacement and not a merge.
    KYT_CHECK(os::SystemShell().SaveLink(shortcut, fields) == os::kErrorSuccess);
    KYT_CHECK(kyt::CreateShortcut(kyt::GetModulePath(), shortcut, kyt::GetModulePath()));
    // The variable still holds the first link's values, so the empty arguments and description
    // checked below also show that LoadLink overwrites old contents with empty ones.
    KYT_CHECK_EQ(os::SystemShell().LoadLink(shortcut, back), os::kErrorSuccess);
    KYT_CHECK_EQ(back.target, kyt::GetModulePath());
    KYT_CHECK_EQ(back.iconPath, kyt::GetModulePath());
    KYT_CHECK_EQ(back.iconIndex, 0);
    KYT_CHECK_EQ(back.arguments, std::u16string());
    KYT_CHECK_EQ(back.description, std::u16string());
    KYT_CHECK(os::SystemShell().LoadLink(linkFolder + u"\\missing.lnk", back) != os::kErrorSuccess);
}

void SystemInformation() {
    std::int32_t megabytes = -1;
    KYT_CHECK(kyt::GetDiskFreeMB(u"C:\\", megabytes));
    KYT_CHECK(megabytes > 0);
    // Set back to -1, which no real amount of free space can be, so that the check after the
    // failed call shows the output was left untouched.
    megabytes = -1;
    KYT_CHECK(!kyt::GetDiskFreeMB(u"Q:\\", megabytes));  // no such drive in the prefix
    KYT_CHECK_EQ(megabytes, -1);
    std::u16string version;
    KYT_CHECK(kyt::GetFileVersionString(kyt::GetModulePath(), version));
    KYT_CHECK_EQ(version, std::u16string(u"1.2.3.4"));  // kyt_wine_shell.rc
    version.clear();
    // A missing file fails as well, as the next check shows, so this one tests a file without
    // version information only while kyt_wine_idle.exe lies beside this program.
    KYT_CHECK(!kyt::GetFileVersionString(kyt::GetModuleFolder() + u"kyt_wine_idle.exe", version));
    KYT_CHECK(!kyt::GetFileVersionString(u"C:\\no\\such\\file.exe", version));
    const auto map = kyt::GetDeviceDriveMap();
    bool hasC = false;
    for (const auto& [device, drive] : map) {
        // Calling rfind with position 0 tries a match only at the start, so it is a prefix test.
        // The loop goes on after a match so that each mapping is printed.
        hasC = hasC || (drive == "C:" && device.rfind("\\Device\\", 0) == 0);
        std::printf("device %s -> %s\n", device.c_str(), drive.c_str());
    }
    KYT_CHECK(hasC);
    std::u16string image;
    KYT_CHECK(!kyt::GetServiceImagePath(u"KytNoSuchService", image));
}

}  // namespace

int main() {
    SpecialFolders();
    Links(kyt::GetModuleFolder());
    SystemInformation();
    return kyt::wine::Finish("kyt_wine_shell");
}
