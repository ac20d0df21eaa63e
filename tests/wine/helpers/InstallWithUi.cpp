// Installs a package as a user interface would see it: through an external user-interface handler
// that receives every message of the installation, writes each one down, and answers IDCANCEL,
// as a user pressing Cancel, from the nth action data message of the configuration action on.
//   qz_install_ui PACKAGE MESSAGES CANCEL_AT [PROPERTY=VALUE ...]
// MESSAGES gets one line per message: its kind in hexadecimal, a tab, its text (line breaks
// shown as \n). CANCEL_AT 0 never cancels. The exit status is the installation's result.
#include <windows.h>
#include <msi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Watch {
    FILE* out = nullptr;
    long cancelAt = 0;
    long actionData = 0;  // action data messages of the configuration action so far
    bool inConfiguration = false;
    bool cancelled = false;
};

constexpr UINT kKindMask = 0xFF000000u;
constexpr wchar_t kConfigurationAction[] = L"QZ_LinemenderConfig.";

void Write(FILE* out, UINT kind, const wchar_t* text) {
    std::fwprintf(out, L"%08X\t", kind);
    for (const wchar_t* c = text; c != nullptr && *c != L'\0'; ++c) {
        if (*c == L'\n') {
            std::fputws(L"\\n", out);
        } else if (*c != L'\r') {
            std::fputwc(*c, out);
        }
    }
    std::fputwc(L'\n', out);
    std::fflush(out);
}

int WINAPI Handler(LPVOID context, UINT type, LPCWSTR message) {
    Watch& watch = *static_cast<Watch*>(context);
    const UINT kind = type & kKindMask;
    Write(watch.out, kind, message);
    if (kind == INSTALLMESSAGE_ACTIONSTART) {
        watch.inConfiguration = message != nullptr && std::wcsstr(message, kConfigurationAction) != nullptr;
    }
    if (kind == INSTALLMESSAGE_ACTIONDATA && watch.inConfiguration && watch.cancelAt > 0 &&
        ++watch.actionData >= watch.cancelAt) {
        watch.cancelled = true;
    }
    const bool progress = kind == INSTALLMESSAGE_ACTIONDATA || kind == INSTALLMESSAGE_PROGRESS;
    if (progress && watch.cancelled) return IDCANCEL;
    return kind == INSTALLMESSAGE_ERROR || kind == INSTALLMESSAGE_WARNING ? IDOK : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: qz_install_ui PACKAGE MESSAGES CANCEL_AT [PROPERTY=VALUE ...]\n");
        return 2;
    }
    Watch watch;
    watch.out = _wfopen(argv[2], L"w, ccs=UTF-8");
    if (watch.out == nullptr) {
        std::fprintf(stderr, "qz_install_ui: cannot write %ls\n", argv[2]);
        return 2;
    }
    watch.cancelAt = std::wcstol(argv[3], nullptr, 10);
    std::wstring properties;
    for (int i = 4; i < argc; ++i) properties += std::wstring(i > 4 ? L" " : L"") + argv[i];

    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    const DWORD filter = INSTALLLOGMODE_FATALEXIT | INSTALLLOGMODE_ERROR | INSTALLLOGMODE_WARNING |
                         INSTALLLOGMODE_USER | INSTALLLOGMODE_INFO | INSTALLLOGMODE_ACTIONSTART |
                         INSTALLLOGMODE_ACTIONDATA | INSTALLLOGMODE_PROGRESS | INSTALLLOGMODE_COMMONDATA;
    MsiSetExternalUIW(Handler, filter, &watch);
    const UINT result = MsiInstallProductW(argv[1], properties.c_str());
    std::fclose(watch.out);
    return static_cast<int>(result);
}
