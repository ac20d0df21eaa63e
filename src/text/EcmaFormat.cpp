#include "text/EcmaFormat.h"

#include "platform/AsciiText.h"

namespace linemender {

EcmaFormat::EcmaFormat(std::wstring_view format, std::size_t groupCount, const GroupNumbers& namedGroups) {
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] != L'$' || i + 1 == format.size()) {
            AddLiteral(format.substr(i, 1));
            ++i;
            continue;
        }
        const wchar_t next = format[i + 1];
        if (next == L'$') {
            AddLiteral(L"$");
            i += 2;
        } else if (next == L'&') {
            Add(Kind::Match);
            i += 2;
        } else if (next == L'`') {
            Add(Kind::Prefix);
            i += 2;
        } else if (next == L'\'') {
            Add(Kind::Suffix);
            i += 2;
        } else if (IsDecimalDigit(next)) {
            std::size_t digits = 1;
            std::size_t index = static_cast<std::size_t>(next - L'0');
            if (i + 2 < format.size() && IsDecimalDigit(format[i + 2])) {
                const std::size_t twoDigits = index * 10 + static_cast<std::size_t>(format[i + 2] - L'0');
                // A two-digit reference past the last group is one digit and a literal digit.
                if (twoDigits <= groupCount) {
                    digits = 2;
                    index = twoDigits;
                }
            }
            if (index >= 1 && index <= groupCount) {
                Add(Kind::Group, index);
            } else {
                AddLiteral(format.substr(i, 1 + digits));
            }
            i += 1 + digits;
        } else if (next == L'<' && !namedGroups.empty()) {
            i = AddNamedGroup(format, i, namedGroups);
        } else {
            // A dollar before anything else is itself; the unit after it is read on its own.
            AddLiteral(L"$");
            ++i;
        }
    }
}

// $<name> at `at`: the group of that name, or nothing when the pattern has none of it; a "$<"
// that no ">" closes is literal. Answers where reading goes on.
std::size_t EcmaFormat::AddNamedGroup(std::wstring_view format, std::size_t at, const GroupNumbers& namedGroups) {
    const std::size_t close = format.find(L'>', at + 2);
    if (close == std::wstring_view::npos) {
        AddLiteral(L"$<");
        return at + 2;
    }
    const auto named = namedGroups.find(format.substr(at + 2, close - at - 2));
    if (named != namedGroups.end()) Add(Kind::Group, named->second);
    return close + 1;
}

bool EcmaFormat::IsLiteral() const {
    return pieces_.empty() || (pieces_.size() == 1 && pieces_.front().kind == Kind::Literal);
}

bool EcmaFormat::ReadsAroundMatch() const {
    for (const Piece& piece : pieces_) {
        if (piece.kind == Kind::Prefix || piece.kind == Kind::Suffix) return true;
    }
    return false;
}

std::size_t EcmaFormat::HighestGroup() const {
    std::size_t highest = 0;
    for (const Piece& piece : pieces_) {
        if (piece.kind == Kind::Group && piece.group > highest) highest = piece.group;
    }
    return highest;
}

std::wstring_view EcmaFormat::LiteralText() const {
    return pieces_.empty() ? std::wstring_view() : std::wstring_view(pieces_.front().literal);
}

void EcmaFormat::AddLiteral(std::wstring_view text) {
    if (!pieces_.empty() && pieces_.back().kind == Kind::Literal) {
        pieces_.back().literal.append(text);
        return;
    }
    Piece piece;
    piece.literal.assign(text);
    pieces_.push_back(std::move(piece));
}

void EcmaFormat::Add(Kind kind, std::size_t group) {
    Piece piece;
    piece.kind = kind;
    piece.group = group;
    pieces_.push_back(std::move(piece));
}

}  // namespace linemender
