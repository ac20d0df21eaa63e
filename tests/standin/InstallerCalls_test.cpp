// The installer calls counted by where a custom action's call runs.
#include "standin/InstallerTestSupport.h"

namespace standin::testing {
namespace {

using Counts = std::map<std::string, int>;

class InstallerCallsTest : public HostInstallerTest {};

TEST_F(InstallerCallsTest, RecordCallsAreLocalAndSessionCallsRoundTrips) {
    SetProperty(session_, L"PORT", L"8080");
    OwnedHandle record(MakeRecord({std::wstring(L"[PORT]")}));
    EXPECT_EQ(Formatted(session_, record.Get()), L"8080");
    EXPECT_EQ(Property(session_, L"PORT"), L"8080");
    CreateFileW(L"C:\\nothing.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    record = OwnedHandle();

    const InstallerCalls calls = InstallerCallCounts();
    // The readers ask twice each: for the length, then for the text.
    EXPECT_EQ(calls.roundTrips, (Counts{{"MsiFormatRecordW", 2}, {"MsiGetPropertyW", 2}}));
    EXPECT_EQ(calls.local, (Counts{{"MsiCloseHandle", 1}, {"MsiCreateRecord", 1}, {"MsiRecordSetStringW", 1}}));
}

}  // namespace
}  // namespace standin::testing
