/* Reports the top-level windows of one class, for the GUI checks:
 *   winprobe find CLASS      one line per window: hwnd left top right bottom visible topmost popup child
 *   winprobe close CLASS     posts WM_CLOSE to each
 * Exit code 0 when at least one window was found, 1 otherwise. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static const char* wantedClass;
static int found;
static int closing;

static void report(HWND w, int child) {
    RECT r;
    LONG style = GetWindowLongA(w, GWL_STYLE);
    LONG ex = GetWindowLongA(w, GWL_EXSTYLE);
    GetWindowRect(w, &r);
    printf("%lu %ld %ld %ld %ld %d %d %d %d\n", (unsigned long)(ULONG_PTR)w, r.left, r.top, r.right, r.bottom,
           IsWindowVisible(w) ? 1 : 0, (ex & WS_EX_TOPMOST) ? 1 : 0, (style & WS_POPUP) ? 1 : 0, child);
    found++;
    if (closing) PostMessageA(w, WM_CLOSE, 0, 0);
}

static BOOL CALLBACK visit(HWND w, LPARAM child) {
    char name[256];
    if (GetClassNameA(w, name, sizeof name) && strcmp(name, wantedClass) == 0) report(w, (int)child);
    if (!child) EnumChildWindows(w, visit, 1);
    return TRUE;
}

int main(int argc, char** argv) {
    if (argc != 3 || (strcmp(argv[1], "find") != 0 && strcmp(argv[1], "close") != 0)) {
        fprintf(stderr, "usage: winprobe find|close CLASS\n");
        return 2;
    }
    wantedClass = argv[2];
    closing = strcmp(argv[1], "close") == 0;
    EnumWindows(visit, 0);
    fflush(stdout);
    return found ? 0 : 1;
}
