// What Wine takes to create one new name in a folder, and nothing else: N empty files created new
// beside the files a folder holds, timed inside the process, so Wine's start is not counted.
// Prints the microseconds per name created.
//   linemender_name_probe FOLDER N      (FOLDER a Windows path)
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: linemender_name_probe FOLDER N\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    const long count = std::wcstol(argv[2], nullptr, 10);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (long n = 0; n < count; ++n) {
        const std::wstring name = folder + L"\\probe" + std::to_wstring(n) + L".new";
        HANDLE created =
            CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "linemender_name_probe: cannot create %ls (error %lu)\n", name.c_str(),
                         GetLastError());
            return 1;
        }
        CloseHandle(created);
    }
    QueryPerformanceCounter(&end);
    const double microseconds = static_cast<double>(end.QuadPart - start.QuadPart) * 1e6 / frequency.QuadPart;
    std::printf("%.1f\n", count > 0 ? microseconds / count : 0.0);
    return 0;
}
