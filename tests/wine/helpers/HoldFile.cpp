// Holds a file open with no sharing, so that every other open of it fails with a sharing
// violation, until a release file appears (or two minutes pass).
//   qz_hold_file FILE READY RELEASE     (Windows paths; READY is created once FILE is held)
#include <windows.h>

#include <cstdio>

namespace {
bool Exists(const wchar_t* path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qz_hold_file FILE READY RELEASE\n");
        return 2;
    }
    HANDLE held = CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "qz_hold_file: cannot open %ls (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) {
        CloseHandle(held);
        return 1;
    }
    CloseHandle(ready);
    for (int waited = 0; waited < 120000 && !Exists(argv[3]); waited += 50) Sleep(50);
    CloseHandle(held);
    return 0;
}
