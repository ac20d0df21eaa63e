#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "standin/FilesTestSupport.h"
#include "standin/control.h"

namespace standin::testing {
namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class FilesInformationTest : public FilesTest {
protected:
    std::wstring FinalPath(HANDLE handle) {
        wchar_t buffer[600];
        const DWORD length = GetFinalPathNameByHandleW(handle, buffer, 600, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        return length == 0 || length >= 600 ? L"<failed>" : std::wstring(buffer, length);
    }
};

TEST_F(FilesInformationTest, InformationGivesAttributesIdentityLinksAndSize) {
    WriteBytes(L"C:\\App\\app.ini", "12345");
    ASSERT_TRUE(SetFileAttributesW(L"C:\\App\\app.ini", FILE_ATTRIBUTE_HIDDEN));
    OwnedFile file = Open(L"C:\\App\\app.ini", GENERIC_READ, 0, OPEN_EXISTING);
    OwnedFile folder =
        Open(L"C:\\App", FILE_READ_ATTRIBUTES, ShareAll, OPEN_EXISTING, nullptr, FILE_FLAG_BACKUP_SEMANTICS);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(file.Get(), &info));
    EXPECT_EQ(info.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(info.nFileSizeLow, 5u);
    EXPECT_EQ(info.nNumberOfLinks, 1u);
    BY_HANDLE_FILE_INFORMATION folderInfo{};
    ASSERT_TRUE(GetFileInformationByHandle(folder.Get(), &folderInfo));
    EXPECT_EQ(folderInfo.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(folderInfo.nNumberOfLinks, 1u);
    EXPECT_EQ(folderInfo.dwVolumeSerialNumber, info.dwVolumeSerialNumber);
    EXPECT_NE(folderInfo.nFileIndexLow, info.nFileIndexLow);
    EXPECT_FALSE(GetFileInformationByHandle(INVALID_HANDLE_VALUE, &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FilesInformationTest, FinalPathIsWhereTheOpenLandedWithLinksResolvedAndRenamesSeen) {
    WriteBytes(L"C:\\Secret\\victim.ini", "secret");
    MakeLink(L"C:\\App\\data", L"C:\\Secret", LinkKind::Junction, Owner::User);
    OwnedFile through =
        Open(L"C:\\App\\data\\victim.ini", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    EXPECT_EQ(FinalPath(through.Get()), L"\\\\?\\C:\\Secret\\victim.ini");
    OwnedFile link = Open(L"C:\\App\\data", READ_CONTROL, ShareAll, OPEN_EXISTING, nullptr,
                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    EXPECT_EQ(FinalPath(link.Get()), L"\\\\?\\C:\\App\\data");
    std::filesystem::rename(Root() / "Secret", Root() / "Moved");
    EXPECT_EQ(FinalPath(through.Get()), L"\\\\?\\C:\\Moved\\victim.ini");

    // The longest mapped drive folder names it; Z: holds the whole host.
    standin::MapDrive(L'D', Root() / "Moved");
    EXPECT_EQ(FinalPath(through.Get()), L"\\\\?\\D:\\victim.ini");
    OwnedFile host = Open(L"Z:\\etc\\hostname", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (host.IsOpen()) {
        EXPECT_EQ(FinalPath(host.Get()), L"\\\\?\\Z:\\etc\\hostname");
    }

    wchar_t small[4];
    EXPECT_EQ(GetFinalPathNameByHandleW(through.Get(), small, 4, 0), 18u);   // "\\?\D:\victim.ini" and its end
    EXPECT_EQ(GetFinalPathNameByHandleW(through.Get(), small, 4, 0x2), 0u);  // another volume form
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FilesInformationTest, NameOnTheVolumeIsTheFinalPathWithoutItsDrive) {
    WriteBytes(L"C:\\Secret\\victim.ini", "secret");
    MakeLink(L"C:\\App\\data", L"C:\\Secret", LinkKind::Junction, Owner::User);
    OwnedFile file = Open(L"C:\\App\\data\\victim.ini", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    alignas(FILE_NAME_INFO) unsigned char buffer[sizeof(FILE_NAME_INFO) + 64 * sizeof(WCHAR)];
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer);
    ASSERT_TRUE(GetFileInformationByHandleEx(file.Get(), FileNameInfo, info, sizeof buffer));
    EXPECT_EQ(std::wstring(info->FileName, info->FileNameLength / sizeof(WCHAR)), L"\\Secret\\victim.ini");
    // Too small a buffer: ERROR_MORE_DATA, with the length needed.
    EXPECT_FALSE(GetFileInformationByHandleEx(file.Get(), FileNameInfo, info, sizeof(FILE_NAME_INFO)));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(info->FileNameLength, 18 * sizeof(WCHAR));
    EXPECT_FALSE(GetFileInformationByHandleEx(file.Get(), FileDispositionInfo, info, sizeof buffer));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The basic and standard facts of an open are those GetFileInformationByHandle gives of them.
TEST_F(FilesInformationTest, BasicAndStandardFactsAgreeWithTheWholeInformation) {
    WriteBytes(L"C:\\App\\a.ini", "twelve bytes");
    ASSERT_TRUE(SetFileAttributesW(L"C:\\App\\a.ini", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    OwnedFile file = Open(L"C:\\App\\a.ini", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    BY_HANDLE_FILE_INFORMATION all{};
    ASSERT_TRUE(GetFileInformationByHandle(file.Get(), &all));
    FILE_BASIC_INFO basic{};
    ASSERT_TRUE(GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &basic, sizeof basic));
    EXPECT_EQ(basic.FileAttributes, all.dwFileAttributes);
    EXPECT_EQ(basic.FileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart),
              (static_cast<std::uint64_t>(all.ftLastWriteTime.dwHighDateTime) << 32) |
                  all.ftLastWriteTime.dwLowDateTime);
    FILE_STANDARD_INFO standard{};
    ASSERT_TRUE(GetFileInformationByHandleEx(file.Get(), FileStandardInfo, &standard, sizeof standard));
    EXPECT_EQ(standard.EndOfFile.QuadPart, 12);
    EXPECT_EQ(standard.NumberOfLinks, 1u);
    EXPECT_FALSE(standard.Directory);
    EXPECT_FALSE(GetFileInformationByHandleEx(file.Get(), FileStandardInfo, &standard, sizeof standard - 1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FilesInformationTest, RewindWriteAndEndOfFileReplaceTheContent) {
    WriteBytes(L"C:\\App\\app.ini", "port=80 and a long tail");
    OwnedFile file = Open(L"C:\\App\\app.ini", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_EQ(ReadAll(file.Get()), "port=80 and a long tail");
    EXPECT_EQ(SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN), 0u);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.Get(), "port=81", 7, &written, nullptr));
    ASSERT_TRUE(SetEndOfFile(file.Get()));
    EXPECT_EQ(SetFilePointer(file.Get(), 0, nullptr, FILE_END), 7u);
    EXPECT_EQ(SetFilePointer(file.Get(), -8, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    file.Close();
    EXPECT_EQ(ReadBytes(L"C:\\App\\app.ini"), "port=81");

    OwnedFile reader = Open(L"C:\\App\\app.ini", GENERIC_READ, 0, OPEN_EXISTING);
    EXPECT_FALSE(SetEndOfFile(reader.Get()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FilesInformationTest, BasicInformationSetsAttributesAndWriteTimeThroughTheHandle) {
    WriteBytes(L"C:\\App\\app.ini", "x");
    ASSERT_TRUE(SetFileAttributesW(L"C:\\App\\app.ini", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    OwnedFile file = Open(L"C:\\App\\app.ini", GENERIC_READ | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_TRUE(file.IsOpen());
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_HIDDEN;
    basic.LastWriteTime.QuadPart = 132000000000000000LL;  // 2019-04-17
    ASSERT_TRUE(SetFileInformationByHandle(file.Get(), FileBasicInfo, &basic, sizeof basic));
    EXPECT_EQ(GetFileAttributesW(L"C:\\App\\app.ini"), FILE_ATTRIBUTE_HIDDEN);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(file.Get(), &info));
    const auto ticks =
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    EXPECT_EQ(ticks / 10000000, 132000000000000000ULL / 10000000);
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;  // clears every kept bit
    basic.LastWriteTime.QuadPart = 0;              // left as it is
    ASSERT_TRUE(SetFileInformationByHandle(file.Get(), FileBasicInfo, &basic, sizeof basic));
    EXPECT_EQ(GetFileAttributesW(L"C:\\App\\app.ini"), FILE_ATTRIBUTE_NORMAL);

    OwnedFile reader = Open(L"C:\\App\\app.ini", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_FALSE(SetFileInformationByHandle(reader.Get(), FileBasicInfo, &basic, sizeof basic));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FilesInformationTest, DeleteDispositionRemovesTheOpenedFileWhenItsLastHandleCloses) {
    WriteBytes(L"C:\\App\\app.ini.back", "backup");
    OwnedFile first = Open(L"C:\\App\\app.ini.back", DELETE | FILE_READ_ATTRIBUTES, ShareAll, OPEN_EXISTING);
    OwnedFile second = Open(L"C:\\App\\app.ini.back", GENERIC_READ, ShareAll, OPEN_EXISTING);
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    ASSERT_TRUE(SetFileInformationByHandle(first.Get(), FileDispositionInfo, &disposition, sizeof disposition));
    // Renamed while open: the disposition follows the file, not the name.
    std::filesystem::rename(Root() / "App" / "app.ini.back", Root() / "App" / "moved.back");
    first.Close();
    EXPECT_TRUE(Exists(L"C:\\App\\moved.back"));
    second.Close();
    EXPECT_FALSE(Exists(L"C:\\App\\moved.back"));

    WriteBytes(L"C:\\App\\kept.back", "kept");
    ASSERT_TRUE(SetFileAttributesW(L"C:\\App\\kept.back", FILE_ATTRIBUTE_READONLY));
    OwnedFile readOnly = Open(L"C:\\App\\kept.back", DELETE, ShareAll, OPEN_EXISTING);
    EXPECT_FALSE(SetFileInformationByHandle(readOnly.Get(), FileDispositionInfo, &disposition, sizeof disposition));
    OwnedFile noDelete = Open(L"C:\\App\\kept.back", GENERIC_READ, ShareAll, OPEN_EXISTING);
    EXPECT_FALSE(SetFileInformationByHandle(noDelete.Get(), FileDispositionInfo, &disposition, sizeof disposition));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    readOnly.Close();
    noDelete.Close();
    EXPECT_TRUE(Exists(L"C:\\App\\kept.back"));
}

}  // namespace
}  // namespace standin::testing
