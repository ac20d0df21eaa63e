// Switches the library's debug log on or off for the Wine prefix: adds or deletes the global atom
// "QZ_DebugLog". The atom lives in the prefix's server, so it outlasts this process only while that
// server keeps running (the suite starts it persistent).
//   qz_debug_atom add | delete | query      (query: exit status 0 when the atom exists)
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {
const wchar_t* const DebugAtomName = L"QZ_DebugLog";
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qz_debug_atom add|delete|query\n");
        return 2;
    }
    if (std::strcmp(argv[1], "add") == 0) {
        if (GlobalFindAtomW(DebugAtomName) != 0) return 0;
        return GlobalAddAtomW(DebugAtomName) != 0 ? 0 : 1;
    }
    if (std::strcmp(argv[1], "delete") == 0) {
        // Global atoms count their references: delete until the name is gone.
        for (ATOM atom; (atom = GlobalFindAtomW(DebugAtomName)) != 0;) {
            SetLastError(0);
            GlobalDeleteAtom(atom);
            if (GetLastError() != 0) return 1;
        }
        return 0;
    }
    if (std::strcmp(argv[1], "query") == 0) return GlobalFindAtomW(DebugAtomName) != 0 ? 0 : 1;
    std::fprintf(stderr, "qz_debug_atom: unknown command %s\n", argv[1]);
    return 2;
}
