// Holds the suite's Wine session open: Wine ends services.exe and the other system
// processes once no program of its own runs, and the cases need one session throughout
// (the services the manager starts write their output into its log). Ended by the
// cleanup's wineserver -k.
#include <windows.h>

int main() {
    Sleep(INFINITE);
    return 0;
}
