// A program that only waits: the process smoke program finds it by its image name and
// ends it.
#include <windows.h>

int main() {
    Sleep(60000);
    return 3;
}
