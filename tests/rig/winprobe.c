/* Reports the top-level windows of one class, for the GUI checks:
 *   winprobe find CLASS      one line per window: hwnd left top right bottom visible topmost popup child
 *   winprobe close CLASS     posts WM_CLOSE to each
 *   winprobe lines CLASS ID  the lines of the list box with control ID in each window, one per line
 *   winprobe text CLASS ID   the text of control ID in each window, one line each (a message box's is 65535)
 * Exit code 0 when at least one window was found, 1 otherwise. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* wantedClass;
static int found;
static int closing;
static int listId = -1;
static int textId = -1;

static void printLines(HWND w) {
    HWND list = GetDlgItem(w, listId);
    LRESULT n = list ? SendMessageW(list, LB_GETCOUNT, 0, 0) : 0;
    for (LRESULT i = 0; i < n; ++i) {
        /* Across processes Wine hands list-box text back as UTF-16 even to
         * the ANSI call: ask for it wide and convert. */
        WCHAR wide[512] = L"";
        char text[1024] = "";
        if (SendMessageW(list, LB_GETTEXTLEN, (WPARAM)i, 0) < (LRESULT)(sizeof wide / sizeof wide[0])) {
            SendMessageW(list, LB_GETTEXT, (WPARAM)i, (LPARAM)wide);
        }
        WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, NULL, NULL);
        printf("%s\n", text);
    }
}

static void printText(HWND w) {
    HWND control = GetDlgItem(w, textId);
    WCHAR wide[1024] = L"";
    char text[2048] = "";
    if (control) GetWindowTextW(control, wide, sizeof wide / sizeof wide[0]);
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, NULL, NULL);
    printf("%s\n", text);
}

static void report(HWND w, int child) {
    RECT r;
    if (textId >= 0) {
        found++;
        printText(w);
        return;
    }
    if (listId >= 0) {
        found++;
        printLines(w);
        return;
    }
    LONG style = GetWindowLongA(w, GWL_STYLE);
    LONG ex = GetWindowLongA(w, GWL_EXSTYLE);
    GetWindowRect(w, &r);
    /* The handle as its 32-bit value, the form a command line passes ("/p HWND"). */
    printf("%lu %ld %ld %ld %ld %d %d %d %d\n", HandleToUlong(w), r.left, r.top, r.right, r.bottom,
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
    if (argc == 4 && strcmp(argv[1], "lines") == 0) {
        listId = atoi(argv[3]);
    } else if (argc == 4 && strcmp(argv[1], "text") == 0) {
        textId = atoi(argv[3]);
    } else if (argc != 3 || (strcmp(argv[1], "find") != 0 && strcmp(argv[1], "close") != 0)) {
        fprintf(stderr, "usage: winprobe find|close CLASS | winprobe lines|text CLASS ID\n");
        return 2;
    }
    wantedClass = argv[2];
    closing = strcmp(argv[1], "close") == 0;
    EnumWindows(visit, 0);
    fflush(stdout);
    return found ? 0 : 1;
}
