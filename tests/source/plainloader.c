/* Loads a library by the name given, the way a program that takes no care
   does: exit code 0 when it was loaded. */
#include <windows.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    return LoadLibraryA(argv[1]) ? 0 : 1;
}
