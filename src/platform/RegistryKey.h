// One registry key named by a root and a subkey path, opened at construction and closed when the
// object ends. Failures never raise or log: they show as a key that is not open, an empty text,
// an empty list or a false result.
#pragma once

#include <string>
#include <vector>

#include "platform/UniqueHandle.h"
#include "platform/winapi.h"

namespace linemender {

struct RegistryValue {
    std::wstring Name;
    std::wstring Text;  // empty for a value that is not a string
};

class RegistryKey {
public:
    // Opens the key at once with read access, or read and write access; stays closed on failure.
    RegistryKey(std::wstring subkeyPath, HKEY root, bool writeAccess);

    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool IsOpen() const { return static_cast<bool>(handle_); }

    // Creates the key, with every missing key along its path, when it is not open yet.
    void EnsureKeyExists();
    // Stores the text as REG_SZ with its terminating NUL, creating the key first if needed.
    bool WriteString(const std::wstring& name, const std::wstring& text);
    // The text of a REG_SZ or REG_EXPAND_SZ value as stored (no expansion); empty for a value of
    // another type or none. False when a value of that name may exist and could not be read, so
    // that a caller never overwrites what it could not see.
    bool ReadStringIfPresent(const std::wstring& name, std::wstring& text) const;
    // Every value with its text as ReadStringIfPresent reads it, in the registry's order, in one pass,
    // whatever the lengths of names and texts. True when the listing reached the end; false when
    // it stopped at a failure, values then holding those read before it.
    bool ListValues(std::vector<RegistryValue>& values) const;
    // Deletes a direct subkey that has no subkeys. Without force, a child holding values is left
    // alone and that counts as done (true).
    bool DeleteChildKey(const std::wstring& childName, bool force);

private:
    // The longest value name in characters, without its NUL, and the longest value in bytes;
    // false when the key cannot say.
    bool LongestValue(DWORD& nameLength, DWORD& dataSize) const;
    // The number of values the key holds; false when the key cannot say.
    bool ValueCount(DWORD& count) const;
    // The string value's text (empty for other types); the registry's result code.
    LONG QueryString(const std::wstring& name, std::wstring& text) const;

    KeyOwner handle_;
    std::wstring subkeyPath_;
    HKEY root_;
    REGSAM access_;
};

}  // namespace linemender
