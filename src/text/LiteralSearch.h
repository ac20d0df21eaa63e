// Finding a literal text without the regular-expression engine, with the same answers as the
// expression that text escapes to: case folded by EcmaTraits::FoldCase (the engine's icase rule),
// word boundaries where \b finds them (a word unit on exactly one side, by EcmaTraits::IsWordUnit),
// and the empty text found at every position, the end of the text included.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace linemender {

class LiteralSearch {
public:
    static constexpr std::size_t NotFound = static_cast<std::size_t>(-1);

    LiteralSearch(std::wstring_view needle, bool ignoreCase, bool wholeWord);

    // The first match starting at or after from; NotFound when there is none. A match may start
    // at text.size() only when the needle is empty.
    std::size_t Find(std::wstring_view text, std::size_t from) const;
    std::size_t Length() const { return needle_.size(); }

private:
    std::size_t FindOccurrence(std::wstring_view text, std::size_t from) const;
    // The first start whose anchor stands in [from, end), the needle fitting in the text.
    std::size_t FindInWindow(std::wstring_view text, std::size_t from, std::size_t end) const;
    bool MatchesAt(std::wstring_view text, std::size_t start) const;
    static bool IsWordBoundary(std::wstring_view text, std::size_t position);

    std::wstring needle_;  // folded when case is ignored
    bool ignoreCase_;
    bool wholeWord_;
    // The needle is found by scanning for one of its units, the one least likely in text, with
    // the C library's search for one unit; each place it stands is then compared whole.
    std::size_t anchor_ = 0;       // its position in the needle
    wchar_t anchorUnit_ = 0;       // as folded
    wchar_t anchorOtherCase_ = 0;  // its other case when case is ignored and it has one, else itself
};

}  // namespace linemender
