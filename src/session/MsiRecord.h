// Installer records made in one call, and the installer's formatting of a template with them.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/UniqueHandle.h"
#include "platform/winapi.h"

namespace linemender {

// One field's value: a number, a text, or none (the field stays null). A text is referred to, not
// copied: it must outlive the call it is given to.
class RecordValue {
public:
    constexpr RecordValue() = default;
    constexpr RecordValue(int number) : kind_(Kind::Number), number_(number) {}
    constexpr RecordValue(const wchar_t* text) : kind_(text != nullptr ? Kind::Text : Kind::Null), text_(text) {}
    RecordValue(const std::wstring& text) : kind_(Kind::Text), text_(text.c_str()) {}

    // Sets the field; a null value leaves it null. False when the installer refuses.
    bool SetIn(MSIHANDLE record, UINT field) const;

private:
    enum class Kind { Null, Number, Text };
    Kind kind_ = Kind::Null;
    int number_ = 0;
    const wchar_t* text_ = nullptr;
};

// A field left null, where a record needs more fields than it has values.
inline constexpr RecordValue kNullField{};

// A record of one field per value, the values from field 1 on, and the template in field 0 unless
// it is null. The handle is empty when the installer makes no record; a value it refuses
// leaves its field null, as a message is still worth sending without it.
MsiHandle MakeRecord(const wchar_t* messageTemplate, std::span<const RecordValue> values);
MsiHandle MakeRecord(const wchar_t* messageTemplate, std::initializer_list<RecordValue> values);
MsiHandle MakeRecord(std::initializer_list<RecordValue> values);

// The installer's formatting of the template ([Property], [n] of the values, escapes) in a record of
// one field per value, at least one. Nothing when the installer refuses any step, so that a text
// it was not given whole is never taken for its formatting. An empty template formats to empty
// text without asking: the installer would list the fields instead.
std::optional<std::wstring> TryFormatRecord(MSIHANDLE session, const std::wstring& messageTemplate,
                                            std::span<const RecordValue> values);

// True when the installer's formatting leaves the text as it is: it holds none of [ ] { }, the
// only characters the formatting acts on (references and escapes in brackets, groups in braces).
bool FormattingCannotChange(std::wstring_view text);

// A formatted value of the package's tables (a one-field record): empty when the installer refuses.
// A text the formatting cannot change is the value itself, without asking the installer.
std::wstring FormatText(MSIHANDLE session, const std::wstring& text);

}  // namespace linemender
