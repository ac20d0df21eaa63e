// Shared pieces of the installer stand-in's tests: a clean platform with one session, an owner
// for handles the test opens, and readers that follow the sized-string protocol.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "standin/control.h"

namespace standin::testing {

class OwnedHandle {
public:
    explicit OwnedHandle(MSIHANDLE handle = 0) : handle_(handle) {}
    ~OwnedHandle() {
        if (handle_ != 0) MsiCloseHandle(handle_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }

    MSIHANDLE Get() const { return handle_; }
    MSIHANDLE* Receive() { return &handle_; }

private:
    MSIHANDLE handle_;
};

// Reads text the way the library does: ask with an empty buffer, then with the answered length.
// The answer of the second call goes into result.
template <typename Call>
std::wstring ReadSized(Call call, UINT* result = nullptr) {
    wchar_t empty[1] = {L'\0'};
    DWORD length = 0;
    UINT answer = call(empty, &length);
    if (answer == ERROR_MORE_DATA) {
        std::wstring text(length + 1, L'?');
        DWORD capacity = length + 1;
        answer = call(text.data(), &capacity);
        text.resize(capacity);
        if (result != nullptr) *result = answer;
        return answer == ERROR_SUCCESS ? text : std::wstring();
    }
    if (result != nullptr) *result = answer;
    return {};
}

inline std::wstring RecordString(MSIHANDLE record, UINT field, UINT* result = nullptr) {
    return ReadSized([&](wchar_t* buffer, DWORD* length) { return MsiRecordGetStringW(record, field, buffer, length); },
                     result);
}

inline std::wstring Property(MSIHANDLE session, const wchar_t* name, UINT* result = nullptr) {
    return ReadSized([&](wchar_t* buffer, DWORD* length) { return MsiGetPropertyW(session, name, buffer, length); },
                     result);
}

inline std::wstring Formatted(MSIHANDLE session, MSIHANDLE record, UINT* result = nullptr) {
    return ReadSized([&](wchar_t* buffer, DWORD* length) { return MsiFormatRecordW(session, record, buffer, length); },
                     result);
}

// A record whose fields 0..n hold the values given.
inline MSIHANDLE MakeRecord(const std::vector<FieldValue>& fields) {
    const MSIHANDLE record = MsiCreateRecord(static_cast<UINT>(fields.size() - 1));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const UINT index = static_cast<UINT>(i);
        if (const auto* text = std::get_if<std::wstring>(&fields[i])) MsiRecordSetStringW(record, index, text->c_str());
        if (const auto* number = std::get_if<int>(&fields[i])) MsiRecordSetInteger(record, index, *number);
    }
    return record;
}

class HostInstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        session_ = CreateSession();
    }
    void TearDown() override { ResetPlatform(); }

    MSIHANDLE session_ = 0;
};

}  // namespace standin::testing
