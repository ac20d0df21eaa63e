// The sized-string protocol, as every text-answering installer call follows it.
#include <functional>

#include "standin/InstallerTestSupport.h"

namespace standin::testing {
namespace {

using SizedCall = std::function<UINT(wchar_t*, DWORD*)>;

class InstallerSizedStringTest : public HostInstallerTest {
protected:
    void SetUp() override {
        HostInstallerTest::SetUp();
        SetProperty(session_, L"P", L"abcd");
        record_ = OwnedHandle(MakeRecord({std::wstring(L"ab[1]"), std::wstring(L"cd"), std::wstring(L"abcd")}));
    }

    // The three calls that answer text, each answering "abcd" here.
    std::vector<std::pair<const char*, SizedCall>> Calls() {
        const MSIHANDLE session = session_;
        const MSIHANDLE record = record_.Get();
        return {
            {"MsiGetPropertyW", [=](wchar_t* b, DWORD* n) { return MsiGetPropertyW(session, L"P", b, n); }},
            {"MsiRecordGetStringW", [=](wchar_t* b, DWORD* n) { return MsiRecordGetStringW(record, 2, b, n); }},
            {"MsiFormatRecordW", [=](wchar_t* b, DWORD* n) { return MsiFormatRecordW(session, record, b, n); }},
        };
    }

    OwnedHandle record_;
};

TEST_F(InstallerSizedStringTest, AnswersMoreDataWithLengthAndCopiesWhatFits) {
    struct Case {
        const char* name;
        DWORD capacity;
        bool nullBuffer;
        UINT result;
        DWORD length;
        std::wstring buffer;  // up to the terminator; "xxxxxxxx" is the untouched buffer
    };
    const Case cases[] = {
        {"ZeroCapacityOnlyAsks", 0, false, ERROR_MORE_DATA, 4, L"xxxxxxxx"},
        {"ShortBufferTruncatedAndTerminated", 3, false, ERROR_MORE_DATA, 4, L"ab"},
        {"NoRoomForTerminator", 4, false, ERROR_MORE_DATA, 4, L"abc"},
        {"ExactFit", 5, false, ERROR_SUCCESS, 4, L"abcd"},
        {"LargerBuffer", 8, false, ERROR_SUCCESS, 4, L"abcd"},
        {"NullBufferAnswersLength", 0, true, ERROR_SUCCESS, 4, L"xxxxxxxx"},
    };
    for (const auto& [callName, call] : Calls()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(callName) + " " + c.name);
            wchar_t buffer[9] = L"xxxxxxxx";
            DWORD length = c.capacity;
            EXPECT_EQ(call(c.nullBuffer ? nullptr : buffer, &length), c.result);
            EXPECT_EQ(length, c.length);
            EXPECT_EQ(std::wstring(buffer), c.buffer);
        }
    }
}

TEST_F(InstallerSizedStringTest, EmptyTextNeedsRoomForItsTerminator) {
    wchar_t buffer[2] = L"x";
    DWORD length = 0;
    EXPECT_EQ(MsiGetPropertyW(session_, L"UNSET", buffer, &length), ERROR_MORE_DATA);
    EXPECT_EQ(length, 0u);
    length = 1;
    EXPECT_EQ(MsiGetPropertyW(session_, L"UNSET", buffer, &length), ERROR_SUCCESS);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer[0], L'\0');
}

TEST_F(InstallerSizedStringTest, BufferWithoutLengthIsRefused) {
    wchar_t buffer[8] = L"xxxxxxx";
    for (const auto& [callName, call] : Calls()) {
        SCOPED_TRACE(callName);
        EXPECT_EQ(call(buffer, nullptr), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(std::wstring(buffer), L"xxxxxxx");
    }
}

TEST_F(InstallerSizedStringTest, TextBeyondTheBasicPlaneCountsCodeUnits) {
    SetProperty(session_, L"P", L"a\xD83D\xDE00");
    UINT result = 0;
    EXPECT_EQ(Property(session_, L"P", &result), L"a\xD83D\xDE00");
    EXPECT_EQ(result, ERROR_SUCCESS);
    DWORD length = 0;
    wchar_t empty[1] = {L'\0'};
    EXPECT_EQ(MsiGetPropertyW(session_, L"P", empty, &length), ERROR_MORE_DATA);
    EXPECT_EQ(length, 3u);
}

}  // namespace
}  // namespace standin::testing
