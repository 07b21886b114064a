// Prints how many monitors Windows (here Wine) reports, so that the saver's
// check on several monitors knows whether the system shows it them all.
// Usage: vrillane_monitorcount.exe
#include <windows.h>

#include <cstdio>

int main()
{
    std::printf("%d\n", GetSystemMetrics(SM_CMONITORS));
    return 0;
}
