// Finding a literal text without the regular-expression engine, with the same answers as the
// expression that text escapes to: case folded by EcmaTraits::FoldCase (the engine's icase rule),
// word boundaries where \b finds them (a word unit on exactly one side, by EcmaTraits::IsWordUnit),
// and the empty text found at every position, the end of the text included.
#pragma once

#include <array>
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
    template <bool IgnoreCase>
    std::size_t FindHorspool(std::wstring_view text, std::size_t from) const;
    std::size_t FindSingle(std::wstring_view text, std::size_t from) const;
    static bool IsWordBoundary(std::wstring_view text, std::size_t position);

    std::wstring needle_;  // folded when case is ignored
    bool ignoreCase_;
    bool wholeWord_;
    // Horspool shifts by the low byte of a (folded) unit: units sharing a byte share the
    // smallest shift, which keeps every skip safe.
    std::array<std::size_t, 256> shift_{};
};

}  // namespace linemender
