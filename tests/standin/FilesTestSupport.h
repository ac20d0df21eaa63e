// Shared pieces of the stand-in file system's tests: the host fixture (drive C: in a private
// folder) with an owner for the file handles a test opens.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "standin/control.h"
#include "support/HostFixture.h"

namespace standin::testing {

class OwnedFile {
public:
    explicit OwnedFile(HANDLE handle) : handle_(handle) {}
    ~OwnedFile() {
        if (IsOpen()) CloseHandle(handle_);
    }
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    OwnedFile(OwnedFile&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }
    void Close() {
        if (IsOpen()) CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    }

private:
    HANDLE handle_;
};

class FilesTest : public linemender::testing::HostTest {
protected:
    // The test's folder as drive C: maps it (symbolic links resolved).
    std::filesystem::path Root() const { return std::filesystem::weakly_canonical(root_); }

    // Opens and answers the owner; error receives GetLastError() right after the call.
    OwnedFile Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD* error = nullptr,
                   DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
        SetLastError(0xDEAD);
        OwnedFile file(CreateFileW(path.c_str(), access, share, nullptr, disposition, attributes, nullptr));
        if (error != nullptr) *error = GetLastError();
        return file;
    }

    // The error of an open expected to fail; the handle is closed should it succeed anyway.
    DWORD OpenError(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
                    DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
        DWORD error = 0;
        OwnedFile file = Open(path, access, share, disposition, &error, attributes);
        return file.IsOpen() ? ERROR_SUCCESS : error;
    }

    std::string ReadAll(HANDLE handle) {
        std::string bytes;
        char buffer[64];
        DWORD read = 0;
        while (ReadFile(handle, buffer, sizeof buffer, &read, nullptr) != 0 && read > 0) bytes.append(buffer, read);
        return bytes;
    }
};

}  // namespace standin::testing
