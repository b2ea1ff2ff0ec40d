// kyt_wine_kit_platform: the kit's Windows platform (kit/win32) in one process under Wine.
#include "tests/wine/kit/kit_checks.h"
#include "tests/wine/smoke/check.h"

int main() {
    kyt::wine::CheckPlatformWindows();
    kyt::wine::CheckPlatformCanvas();
    return kyt::wine::Finish("kyt_wine_kit_platform");
}
