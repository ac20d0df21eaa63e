#include "support/CodecFiles.h"

#include "platform/FileSystem.h"
#include "text/TextFileCodec.h"

namespace linemender::testing {

FileHandle OpenFile(const std::wstring& path, DWORD access, DWORD disposition, DWORD share) {
    DWORD error = ERROR_SUCCESS;
    return FileHandle::OpenWith(path, access, share, disposition, FILE_ATTRIBUTE_NORMAL, error);
}

bool ReadFileText(TargetFile& file, std::wstring& text, std::string* onePiece) {
    FileHandle handle = OpenFile(file.Path, GENERIC_READ, OPEN_EXISTING);
    FileInformation facts;
    if (!handle.IsOpen() || !handle.Facts(facts)) {
        file.UndecodedTail.clear();
        file.Encoding = TextEncoding::Undetermined;
        return false;
    }
    return ReadTextFrom(handle, facts.Size, file, text, onePiece);
}

bool WriteFileText(const TargetFile& file, const std::wstring& text, std::uint64_t* written) {
    PreparedText prepared;
    if (!PrepareText(file, text, prepared)) return false;
    FileHandle handle = OpenFile(file.Path, GENERIC_WRITE, CREATE_ALWAYS);
    return handle.IsOpen() && WritePreparedTextTo(handle, prepared, written);
}

}  // namespace linemender::testing
