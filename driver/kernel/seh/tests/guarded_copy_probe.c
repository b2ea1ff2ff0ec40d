// Runs KytGuardedCopy, built exactly as for the driver, in a Windows process (under Wine on
// the build machine): copies that fault must come back with the access-fault status and
// the bytes before the fault copied; the process must live on. Exit status 0 = all passed.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "driver/kernel/seh/guarded_copy.h"

#define ACCESS_FAULT ((long)0xC0000005L)

struct Case {
    const char* what;
    unsigned char* to;
    const unsigned char* from;
    size_t bytes;
    long status;
    size_t copied;  // bytes that must have arrived in `to`
};

static int Run(const struct Case* c) {
    long status = KytGuardedCopy(c->to, c->from, c->bytes);
    int ok = status == c->status;
    for (size_t i = 0; ok && c->from != NULL && i < c->copied; ++i)
        ok = c->to[i] == c->from[i];
    printf("%s: %s (status 0x%08lX)\n", ok ? "ok" : "FAILED", c->what, (unsigned long)status);
    return ok;
}

int main(void) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    // A readable page followed by one that no access may touch.
    unsigned char* pages = VirtualAlloc(NULL, 2 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    DWORD old = 0;
    if (pages == NULL || !VirtualProtect(pages + page, page, PAGE_NOACCESS, &old))
        return 2;
    for (size_t i = 0; i < page; ++i)
        pages[i] = (unsigned char)(i * 7 + 1);
    unsigned char out[64];
    unsigned char* edge = pages + page - 16;
    const struct Case cases[] = {
        {"whole copy", out, pages, sizeof out, 0, sizeof out},
        {"nothing to copy from a bad address", out, NULL, 0, 0, 0},
        {"read from a null pointer", out, NULL, 4, ACCESS_FAULT, 0},
        {"read running into a page without access", out, edge, 32, ACCESS_FAULT, 16},
        {"write into a page without access", pages + page - 8, out, 16, ACCESS_FAULT, 8},
        {"after the faults a copy still works", out, pages + 100, 20, 0, 20},
    };
    int passed = 1;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        memset(out, 0, sizeof out);
        passed &= Run(&cases[i]);
    }
    return passed ? 0 : 1;
}
