// Linemend.exe: the console program around RunLinemend. Arguments arrive as wide text and go on
// as UTF-8; output leaves as UTF-8 bytes, line feeds unchanged.
#include <fcntl.h>
#include <io.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "platform/winapi.h"
#include "session/TextHelpers.h"

namespace {

void WriteAll(std::FILE* stream, const std::string& bytes) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
    // The installer asks for COM on the thread that opens a package, and must show no window.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(linemender::ToUtf8(argv[i]));
    const linemender::check::ToolResult result = linemender::check::RunLinemend(arguments);
    WriteAll(stdout, result.Out);
    WriteAll(stderr, result.Err);
    if (SUCCEEDED(com)) CoUninitialize();
    return result.Status;
}
