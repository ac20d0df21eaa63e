// Stands in for Windows in the host build.
// FormatMessageW from the system's message table, and LocalFree for the buffers it allocates.
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "standin/FilesInternal.h"
#include "standin/Internal.h"
#include "standin/MessageBoxes.h"
#include "standin/control.h"

namespace standin::detail {
namespace {

std::map<DWORD, std::wstring> DefaultMessages() {
    // Windows' system messages end in a line break; callers that show them trim it.
    return {
        {0, L"The operation completed successfully.\r\n"},
        {2, L"The system cannot find the file specified.\r\n"},
        {3, L"The system cannot find the path specified.\r\n"},
        {5, L"Access is denied.\r\n"},
        {6, L"The handle is invalid.\r\n"},
        {8, L"Not enough memory resources are available to process this command.\r\n"},
        {14, L"Not enough memory resources are available to complete this operation.\r\n"},
        {32, L"The process cannot access the file because it is being used by another process.\r\n"},
        {80, L"The file exists.\r\n"},
        {87, L"The parameter is incorrect.\r\n"},
        {112, L"There is not enough space on the disk.\r\n"},
        {1603, L"Fatal error during installation.\r\n"},
        {0x80070057u, L"The parameter is incorrect.\r\n"},
        {0x8007000Eu, L"Not enough memory resources are available to complete this operation.\r\n"},
        {0x80004005u, L"Unspecified error\r\n"},
    };
}

struct MessageState {
    std::map<DWORD, std::wstring> messages = DefaultMessages();
    std::set<void*> allocations;  // buffers handed out, until LocalFree
};

MessageState& Messages() {
    static MessageState state;
    return state;
}

DWORD Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

wchar_t* Allocate(const std::wstring& text) {
    auto* buffer = new wchar_t[text.size() + 1];
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = L'\0';
    Messages().allocations.insert(buffer);
    return buffer;
}

}  // namespace

void* LocalAllocateBytes(std::size_t size) {
    auto* buffer = new wchar_t[size / sizeof(wchar_t) + 1]();
    Messages().allocations.insert(buffer);
    return buffer;
}

void ResetMessages() {
    for (void* buffer : Messages().allocations) delete[] static_cast<wchar_t*>(buffer);
    Messages().allocations.clear();
    Messages().messages = DefaultMessages();
    ResetBoxes();
}

}  // namespace standin::detail

namespace standin {

void SetSystemMessage(DWORD code, const std::wstring& text) {
    detail::Messages().messages[code] = text;
}

void RemoveSystemMessage(DWORD code) {
    detail::Messages().messages.erase(code);
}

int LocalAllocationCount() {
    return static_cast<int>(detail::Messages().allocations.size());
}

}  // namespace standin

// Only messages of the system's table are modelled; the inserts of a message are never expanded
// (the table's texts have none).
DWORD FormatMessageW(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPWSTR lpBuffer, DWORD nSize, va_list*) {
    using namespace standin::detail;
    if (FailWithLastError("FormatMessageW", {}, ERROR_MR_MID_NOT_FOUND)) return 0;
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || lpBuffer == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const auto found = Messages().messages.find(dwMessageId);
    if (found == Messages().messages.end()) return Fail(ERROR_MR_MID_NOT_FOUND);
    const std::wstring& text = found->second;
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // lpBuffer is really the address of the caller's pointer.
        *reinterpret_cast<LPWSTR*>(lpBuffer) = Allocate(text);
        return static_cast<DWORD>(text.size());
    }
    if (text.size() + 1 > nSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::copy(text.begin(), text.end(), lpBuffer);
    lpBuffer[text.size()] = L'\0';
    return static_cast<DWORD>(text.size());
}

HLOCAL LocalFree(HLOCAL hMem) {
    using namespace standin::detail;
    if (hMem == nullptr) return nullptr;
    const auto found = Messages().allocations.find(hMem);
    // An injected failure still frees the buffer, so a fault never makes the stand-in leak.
    const bool fail = FailWithLastError("LocalFree", {}, ERROR_INVALID_HANDLE);
    if (found == Messages().allocations.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    Messages().allocations.erase(found);
    delete[] static_cast<wchar_t*>(hMem);
    return fail ? hMem : nullptr;
}
