// Prints the short form of an existing path as the system answers it (each long name replaced by
// its short one), so that a case can spell a folder the way an author's 8.3 path would.
//   qz_short_path PATH
#include <windows.h>

#include <cstdio>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qz_short_path PATH\n");
        return 2;
    }
    DWORD size = GetShortPathNameW(argv[1], nullptr, 0);
    if (size == 0) {
        std::fprintf(stderr, "qz_short_path: no short form of %ls (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    std::vector<wchar_t> path(size);
    if (GetShortPathNameW(argv[1], path.data(), size) == 0) return 1;
    std::printf("%ls\n", path.data());
    return 0;
}
