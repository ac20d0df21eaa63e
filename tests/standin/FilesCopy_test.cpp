#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "standin/FilesTestSupport.h"
#include "standin/control.h"

namespace standin::testing {
namespace {

constexpr wchar_t Source[] = L"C:\\data\\app.config";
constexpr wchar_t Copy[] = L"C:\\data\\app.config.back";

class FilesCopyTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        WriteBytes(Source, std::string("source\0bytes", 12));
    }
};

TEST_F(FilesCopyTest, CopyCarriesContentReadOnlyBitAndWriteTime) {
    const auto written = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    std::filesystem::last_write_time(standin::HostPath(Source), written);
    ASSERT_TRUE(SetFileAttributesW(Source, FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CopyFileW(Source, Copy, TRUE));
    EXPECT_EQ(ReadBytes(Copy), ReadBytes(Source));
    EXPECT_EQ(GetFileAttributesW(Copy), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(std::filesystem::last_write_time(standin::HostPath(Copy)), written);
    // The copy is read-only like its source: it refuses to be written or deleted.
    EXPECT_EQ(OpenError(Copy, GENERIC_WRITE, 0, OPEN_EXISTING), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW(Copy));
}

TEST_F(FilesCopyTest, CopyOverwritesAnExistingFileWithoutFailIfExists) {
    WriteBytes(Copy, "older and longer content");
    ASSERT_TRUE(CopyFileW(Source, Copy, FALSE));
    EXPECT_EQ(ReadBytes(Copy), ReadBytes(Source));
}

TEST_F(FilesCopyTest, RefusalsGiveWindowsErrorsAndLeaveTheDestination) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::wstring from;
        std::wstring to;
        BOOL failIfExists;
        DWORD expected;
    };
    const Case cases[] = {
        {"FailIfExistsMeetsExistingName", [this] { WriteBytes(Copy, "taken"); }, Source, Copy, TRUE, ERROR_FILE_EXISTS},
        {"ReadOnlyDestinationRefusesOverwrite",
         [this] {
             WriteBytes(Copy, "taken");
             SetFileAttributesW(Copy, FILE_ATTRIBUTE_READONLY);
         },
         Source, Copy, FALSE, ERROR_ACCESS_DENIED},
        {"HiddenDestinationRefusesOverwrite",
         [this] {
             WriteBytes(Copy, "taken");
             SetFileAttributesW(Copy, FILE_ATTRIBUTE_HIDDEN);
         },
         Source, Copy, FALSE, ERROR_ACCESS_DENIED},
        {"MissingSource", [] {}, L"C:\\data\\missing", Copy, FALSE, ERROR_FILE_NOT_FOUND},
        {"MissingSourceFolder", [] {}, L"C:\\nowhere\\a", Copy, FALSE, ERROR_PATH_NOT_FOUND},
        {"MissingDestinationFolder", [] {}, Source, L"C:\\nowhere\\a", FALSE, ERROR_PATH_NOT_FOUND},
        {"SourceIsFolder", [this] { MakeFolder(L"C:\\folder"); }, L"C:\\folder", Copy, FALSE, ERROR_ACCESS_DENIED},
        {"DestinationIsFolder", [this] { MakeFolder(L"C:\\folder"); }, Source, L"C:\\folder", FALSE,
         ERROR_ACCESS_DENIED},
        {"CopyOntoItself", [] {}, Source, Source, FALSE, ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(standin::HostPath(Copy));
        SetFileAttributesW(Copy, FILE_ATTRIBUTE_NORMAL);
        c.arrange();
        const std::optional<std::string> before =
            Exists(c.to) && GetFileAttributesW(c.to.c_str()) != FILE_ATTRIBUTE_DIRECTORY
                ? std::optional<std::string>(ReadBytes(c.to))
                : std::nullopt;
        EXPECT_FALSE(CopyFileW(c.from.c_str(), c.to.c_str(), c.failIfExists));
        EXPECT_EQ(GetLastError(), c.expected);
        if (before) {
            EXPECT_EQ(ReadBytes(c.to), *before);
        }
        SetFileAttributesW(Copy, FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(FilesCopyTest, OpenHandlesWithoutSharingRefuseTheCopy) {
    struct Case {
        const char* name;
        const wchar_t* heldPath;
        DWORD heldAccess;
        DWORD heldShare;
        DWORD expected;
    };
    const Case cases[] = {
        {"SourceHeldExclusively", Source, GENERIC_READ, 0, ERROR_SHARING_VIOLATION},
        {"SourceHeldForWriting", Source, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, ERROR_SHARING_VIOLATION},
        {"SourceHeldWithSharedRead", Source, GENERIC_READ, FILE_SHARE_READ, ERROR_SUCCESS},
        {"DestinationHeldExclusively", Copy, GENERIC_READ, 0, ERROR_SHARING_VIOLATION},
        {"DestinationHeldWithSharedRead", Copy, GENERIC_READ, FILE_SHARE_READ, ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Copy, "old");
        OwnedFile held = Open(c.heldPath, c.heldAccess, c.heldShare, OPEN_EXISTING);
        ASSERT_TRUE(held.IsOpen());
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CopyFileW(Source, Copy, FALSE) != 0, c.expected == ERROR_SUCCESS);
        EXPECT_EQ(GetLastError(), c.expected);
    }
}

TEST_F(FilesCopyTest, FaultSubjectIsTheSourcePath) {
    standin::FailCallsOn("CopyFileW", Source, ERROR_DISK_FULL);
    EXPECT_FALSE(CopyFileW(Source, Copy, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_FALSE(Exists(Copy));
    WriteBytes(L"C:\\data\\other", "x");
    EXPECT_TRUE(CopyFileW(L"C:\\data\\other", Copy, TRUE));
}

}  // namespace
}  // namespace standin::testing
