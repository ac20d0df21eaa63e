#include "text/LiteralSearch.h"

#include "text/EcmaTraits.h"

namespace linemender {

namespace {

std::size_t Bucket(wchar_t c) {
    return static_cast<std::size_t>(c) & 0xFF;
}

template <bool IgnoreCase>
wchar_t Fold(wchar_t c) {
    if constexpr (IgnoreCase) {
        return EcmaTraits::FoldCase(c);
    } else {
        return c;
    }
}

}  // namespace

LiteralSearch::LiteralSearch(std::wstring_view needle, bool ignoreCase, bool wholeWord)
    : needle_(needle), ignoreCase_(ignoreCase), wholeWord_(wholeWord) {
    if (ignoreCase_) {
        for (wchar_t& c : needle_) c = EcmaTraits::FoldCase(c);
    }
    const std::size_t length = needle_.size();
    shift_.fill(length);
    for (std::size_t k = 0; k + 1 < length; ++k) shift_[Bucket(needle_[k])] = length - 1 - k;
}

std::size_t LiteralSearch::Find(std::wstring_view text, std::size_t from) const {
    for (;;) {
        const std::size_t position = FindOccurrence(text, from);
        if (position == NotFound || !wholeWord_) return position;
        if (IsWordBoundary(text, position) && IsWordBoundary(text, position + needle_.size())) return position;
        // Candidates may overlap: the next one can start one unit later.
        from = position + 1;
    }
}

std::size_t LiteralSearch::FindOccurrence(std::wstring_view text, std::size_t from) const {
    if (from > text.size()) return NotFound;
    if (needle_.empty()) return from;
    if (needle_.size() == 1) return FindSingle(text, from);
    return ignoreCase_ ? FindHorspool<true>(text, from) : FindHorspool<false>(text, from);
}

std::size_t LiteralSearch::FindSingle(std::wstring_view text, std::size_t from) const {
    const wchar_t wanted = needle_.front();
    if (!ignoreCase_) {
        const std::size_t found = text.find(wanted, from);
        return found == std::wstring_view::npos ? NotFound : found;
    }
    for (std::size_t i = from; i < text.size(); ++i) {
        if (EcmaTraits::FoldCase(text[i]) == wanted) return i;
    }
    return NotFound;
}

template <bool IgnoreCase>
std::size_t LiteralSearch::FindHorspool(std::wstring_view text, std::size_t from) const {
    const std::size_t length = needle_.size();
    if (text.size() < length) return NotFound;
    const wchar_t* const needle = needle_.data();
    const wchar_t* const units = text.data();
    const wchar_t lastWanted = needle[length - 1];
    const std::size_t lastStart = text.size() - length;
    std::size_t i = from;
    while (i <= lastStart) {
        const wchar_t last = Fold<IgnoreCase>(units[i + length - 1]);
        if (last == lastWanted) {
            std::size_t k = 0;
            while (k + 1 < length && Fold<IgnoreCase>(units[i + k]) == needle[k]) ++k;
            if (k + 1 == length) return i;
        }
        i += shift_[Bucket(last)];
    }
    return NotFound;
}

bool LiteralSearch::IsWordBoundary(std::wstring_view text, std::size_t position) {
    const bool wordBefore = position > 0 && EcmaTraits::IsWordUnit(text[position - 1]);
    const bool wordAfter = position < text.size() && EcmaTraits::IsWordUnit(text[position]);
    return wordBefore != wordAfter;
}

}  // namespace linemender
