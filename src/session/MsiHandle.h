// Owner of one installer handle (database, view or record): closed when the owner ends.
#pragma once

#include <utility>

#include "platform/winapi.h"

namespace linemender {

class MsiHandle {
public:
    MsiHandle() = default;
    explicit MsiHandle(MSIHANDLE handle) : handle_(handle) {}
    ~MsiHandle() { Close(); }

    MsiHandle(const MsiHandle&) = delete;
    MsiHandle& operator=(const MsiHandle&) = delete;
    MsiHandle(MsiHandle&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}
    MsiHandle& operator=(MsiHandle&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = std::exchange(other.handle_, 0);
        }
        return *this;
    }

    MSIHANDLE Get() const { return handle_; }
    // For out-parameters of installer calls: the handle held so far is closed first.
    MSIHANDLE* Receive() {
        Close();
        return &handle_;
    }
    explicit operator bool() const { return handle_ != 0; }

    void Close() {
        if (handle_ != 0) MsiCloseHandle(std::exchange(handle_, 0));
    }

private:
    MSIHANDLE handle_ = 0;
};

}  // namespace linemender
