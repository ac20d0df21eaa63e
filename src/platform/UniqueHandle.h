// Owners of what the library obtains from Windows and must give back: one template, one line per
// kind of handle. Nothing else in the library closes or frees a handle.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/winapi.h"

namespace linemender {

// INVALID_HANDLE_VALUE as a number, since a template cannot take the pointer itself.
inline constexpr std::intptr_t kInvalidHandleNumber = -1;

// Holds one handle and gives it back with CloseFunction when the owner ends, unless it holds the
// empty value (EmptyNumber: 0, or kInvalidHandleNumber for calls that fail with
// INVALID_HANDLE_VALUE).
template <typename Handle, auto CloseFunction, std::intptr_t EmptyNumber = 0>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    ~UniqueHandle() { Close(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.Release();
        }
        return *this;
    }

    Handle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != Empty(); }

    // For out-parameters of system calls: the handle held so far is given back first.
    Handle* Receive() {
        Close();
        return &handle_;
    }

    void Close() {
        if (handle_ != Empty()) static_cast<void>(CloseFunction(std::exchange(handle_, Empty())));
    }

    // Gives the handle up without closing it: the caller owns it now.
    Handle Release() { return std::exchange(handle_, Empty()); }

    static Handle Empty() {
        if constexpr (EmptyNumber == 0) {
            return Handle{};
        } else if constexpr (std::is_pointer_v<Handle>) {
            return reinterpret_cast<Handle>(EmptyNumber);
        } else {
            return static_cast<Handle>(EmptyNumber);
        }
    }

private:
    Handle handle_ = Empty();
};

using MsiHandle = UniqueHandle<MSIHANDLE, MsiCloseHandle>;                   // database, view, record
using FileOwner = UniqueHandle<HANDLE, CloseHandle, kInvalidHandleNumber>;   // CreateFileW
using SearchHandle = UniqueHandle<HANDLE, FindClose, kInvalidHandleNumber>;  // FindFirstFileW
using KeyOwner = UniqueHandle<HKEY, RegCloseKey>;                            // RegOpenKeyExW, RegCreateKeyExW
using LocalText = UniqueHandle<wchar_t*, LocalFree>;                         // FormatMessageW's buffer
using SidOwner = UniqueHandle<PSID, FreeSid>;                                // AllocateAndInitializeSid

}  // namespace linemender
