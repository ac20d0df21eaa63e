#include "platform/FileContents.h"

#include "platform/FileSystem.h"

namespace linemender {

bool ReadWholeFile(const std::wstring& path, std::string& bytes, std::size_t headLength, DWORD share) {
    FileHandle file = FileHandle::Open(path, GENERIC_READ, OPEN_EXISTING, share);
    if (!file.IsOpen()) return false;
    bytes.assign(headLength, '\0');
    DWORD read = 0;
    if (headLength != 0 && !file.Read(bytes.data(), static_cast<DWORD>(headLength), read)) return false;
    DWORD size = 0;
    if (!file.Size(size) || size < headLength) return false;
    // One byte more than the size tells a file of 4 GiB or more, whose size the low 32 bits misstate.
    const DWORD rest = size - static_cast<DWORD>(headLength);
    if (static_cast<std::size_t>(size) >= bytes.max_size()) return false;  // cannot be held whole
    bytes.resize(static_cast<std::size_t>(size) + 1);
    if (!file.Read(bytes.data() + headLength, rest + 1, read) || read > rest) return false;
    bytes.resize(headLength + read);
    return true;
}

}  // namespace linemender
