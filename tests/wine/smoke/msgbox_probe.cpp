// Shows one message box through the seam and prints the answer's id, for the script that
// presses the box's buttons under Xvfb. Usage: kyt_wine_msgbox STYLE (a number, 0x.. too)
#include <cstdio>
#include <cstdlib>

#include "platform/msgbox.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: kyt_wine_msgbox STYLE\n");
        return 2;
    }
    const auto style = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 0));
    const int answer = kyt::os::Boxes().Show(0, u"安装目录不能为空，请重新选择。", u"提醒", style);
    std::printf("answer %d\n", answer);
    return 0;
}
