// What the fuzz targets share: a clean stand-in for every input with private folders as its
// drives, the reading of structured values from the input, and the finding that ends a run when a
// property does not hold.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/control.h"

namespace linemender::fuzz {

// Prints the property that failed with what shows it, and aborts: libFuzzer then keeps the input
// as the reproducer.
[[noreturn]] void Finding(std::string_view property, const std::string& detail = {});
inline void Expect(bool holds, std::string_view property) {
    if (!holds) Finding(property);
}

// A wide text as a reader can see it: printable ASCII as it is, every other unit as \uXXXX.
std::string Shown(std::wstring_view text);
std::string Shown(std::string_view bytes);  // bytes as \xNN where not printable ASCII

// Input bytes as wide text: a byte below 0x80 is that unit, 0xFF and the two bytes after it one
// unit of any value (high byte first), any other byte the Latin-1 unit of its value. Dictionaries
// of ASCII words thus work, and every unit stays reachable.
std::wstring WideFrom(std::string_view bytes);
// Little-endian 16-bit units, an odd last byte ignored: every unit equally likely.
std::wstring UnitsFrom(std::string_view bytes);

// Structured values taken from the input. Text comes from the front, numbers and choices from the
// back, as FuzzedDataProvider does.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : provider_(data, size) {}

    std::wstring Text(std::size_t maxBytes) { return WideFrom(provider_.ConsumeRandomLengthString(maxBytes)); }
    std::string Bytes(std::size_t maxBytes) { return provider_.ConsumeRandomLengthString(maxBytes); }
    std::string Rest() { return provider_.ConsumeRemainingBytesAsString(); }
    bool Flag() { return provider_.ConsumeBool(); }
    template <typename T>
    T Number(T low, T high) {
        return provider_.ConsumeIntegralInRange<T>(low, high);
    }
    template <typename T>
    T Any() {
        return provider_.ConsumeIntegral<T>();
    }
    // One of the given values, or (with other) a text of the input.
    std::wstring Word(const std::vector<std::wstring>& words, std::size_t maxOtherBytes = 0);
    std::size_t Left() { return provider_.remaining_bytes(); }

private:
    FuzzedDataProvider provider_;
};

// Input as lines of tab-separated fields, the way installer tables are exported: readable seeds
// and reproducers, and mutations that keep the structure. A field's bytes become text by
// WideFrom; an empty field, like one the line lacks, is null.
class Lines {
public:
    Lines(const std::uint8_t* data, std::size_t size);

    struct Line {
        std::string kind;                 // the first field
        std::vector<std::string> fields;  // the others

        std::string Bytes(std::size_t index) const { return index < fields.size() ? fields[index] : std::string(); }
        std::wstring Text(std::size_t index) const { return WideFrom(Bytes(index)); }
        bool IsNull(std::size_t index) const { return Bytes(index).empty(); }
        // A decimal number (optional minus sign, then digits); nullopt for null or for no digits.
        std::optional<std::int32_t> Number(std::size_t index) const;
        // Null, the number, or else the text: a column's value as an installer table holds it.
        standin::FieldValue Field(std::size_t index, bool integer) const;
    };
    const std::vector<Line>& All() const { return lines_; }

private:
    std::vector<Line> lines_;
};

// A private folder of the process, mapped as drive C: and as Z: (the current drive, which the
// stand-in maps to the host's root otherwise), so that no path an input names reaches a host file.
class Scratch {
public:
    static Scratch& Instance();

    // A clean stand-in: no sessions, faults, registry values or atoms, a fresh logger, the lookup
    // of the redirection functions forgotten, and both drives' folders empty.
    void Reset();

    void Write(const std::wstring& windowsPath, std::string_view bytes) const;
    // As Write, for paths of the input's choosing: false when the stand-in does not map the path or
    // the host refuses the file (a folder of that name, a name too long).
    bool TryWrite(const std::wstring& windowsPath, std::string_view bytes) const;
    std::optional<std::string> Read(const std::wstring& windowsPath) const;
    // Every file below the two drives, by its host path below the private folder: its bytes.
    using Tree = std::map<std::string, std::string>;
    Tree Files() const;
    // Where a Windows path lands below the private folder, as Files() names it; empty when the
    // stand-in does not map the path.
    std::string TreeName(const std::wstring& windowsPath) const;

private:
    Scratch();
    ~Scratch();

    std::filesystem::path root_;
};

// The debug atom: actions attached after this log their debug lines.
void EnableDebugLog();

// A session as the installer gives a deferred action: run mode scheduled, its data set.
MSIHANDLE DeferredSession(const std::wstring& customActionData);

// The package's two update tables on a session, with the columns the package author declares.
void AddUpdateTables(MSIHANDLE session);

// The data an immediate action scheduled for a deferred action of that name; empty when none.
std::wstring ScheduledData(MSIHANDLE session, const std::wstring& action);

}  // namespace linemender::fuzz
