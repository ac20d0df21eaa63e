#include "text/LiteralSearch.h"

#include <algorithm>

#include "platform/AsciiText.h"
#include "text/EcmaTraits.h"

namespace linemender {

namespace {

// Units of configuration and prose text, the commonest first; a unit not listed counts as rare.
constexpr std::wstring_view kCommonUnits = L" etaoinsrhl=dcu\r\nmpf.g0y1w,b2v:;-k\"/<>_x34589j67q\\z[]#'";

// How often a scan for the unit is expected to stop: its rank among the common units, doubled
// for a letter whose two cases are both looked for.
std::size_t ExpectedStops(wchar_t folded, bool bothCases) {
    const std::size_t rank = kCommonUnits.find(folded);
    const std::size_t commonness = rank == std::wstring_view::npos ? 0 : kCommonUnits.size() - rank;
    return bothCases ? commonness * 2 + 1 : commonness;
}

// The places one unit stands in a text, found one after another by the C library's search for
// one unit. An idle cursor finds nothing: the other case of a unit that has none.
class AnchorCursor {
public:
    AnchorCursor(std::wstring_view text, wchar_t unit, std::size_t from, bool idle)
        : text_(text), unit_(unit), idle_(idle) {
        Seek(from);
    }
    std::size_t At() const { return at_; }
    void Advance() { Seek(at_ + 1); }

private:
    void Seek(std::size_t from) {
        const std::size_t found = idle_ ? std::wstring_view::npos : text_.find(unit_, from);
        at_ = found == std::wstring_view::npos ? LiteralSearch::NotFound : found;
    }

    std::wstring_view text_;
    wchar_t unit_;
    bool idle_;
    std::size_t at_ = LiteralSearch::NotFound;
};

// Both cases of an anchor are looked for window by window: a cursor that runs far ahead of the
// other would otherwise scan the same units again on the next call, once per match.
constexpr std::size_t kWindow = 1024;

}  // namespace

LiteralSearch::LiteralSearch(std::wstring_view needle, bool ignoreCase, bool wholeWord)
    : needle_(needle), ignoreCase_(ignoreCase), wholeWord_(wholeWord) {
    if (ignoreCase_) {
        for (wchar_t& c : needle_) c = EcmaTraits::FoldCase(c);
    }
    std::size_t best = static_cast<std::size_t>(-1);
    for (std::size_t k = 0; k < needle_.size(); ++k) {
        const bool bothCases = ignoreCase_ && AsciiUpper(needle_[k]) != needle_[k];
        const std::size_t stops = ExpectedStops(needle_[k], bothCases);
        if (stops < best) {
            best = stops;
            anchor_ = k;
        }
    }
    if (!needle_.empty()) {
        anchorUnit_ = needle_[anchor_];
        anchorOtherCase_ = ignoreCase_ ? AsciiUpper(anchorUnit_) : anchorUnit_;
    }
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
    const std::size_t length = needle_.size();
    if (text.size() < length || from > text.size() - length) return NotFound;
    // Anchors stand at most this far in: past it a start leaves no room for the needle.
    const std::size_t lastAnchor = text.size() - length + anchor_;
    const std::size_t step = anchorOtherCase_ != anchorUnit_ ? kWindow : text.size();
    // The anchor's places come in order, window by window, so their starts do too.
    for (std::size_t window = from + anchor_; window <= lastAnchor; window += step) {
        const std::size_t found = FindInWindow(text, window, std::min(lastAnchor + 1, window + step));
        if (found != NotFound) return found;
    }
    return NotFound;
}

std::size_t LiteralSearch::FindInWindow(std::wstring_view text, std::size_t from, std::size_t end) const {
    const std::wstring_view anchors = text.substr(0, end);
    AnchorCursor one(anchors, anchorUnit_, from, false);
    AnchorCursor other(anchors, anchorOtherCase_, from, anchorOtherCase_ == anchorUnit_);
    for (;;) {
        AnchorCursor& nearer = other.At() < one.At() ? other : one;
        if (nearer.At() == NotFound) return NotFound;
        if (MatchesAt(text, nearer.At() - anchor_)) return nearer.At() - anchor_;
        nearer.Advance();
    }
}

bool LiteralSearch::MatchesAt(std::wstring_view text, std::size_t start) const {
    const wchar_t* units = text.data() + start;
    if (!ignoreCase_) return std::equal(needle_.begin(), needle_.end(), units);
    return std::equal(needle_.begin(), needle_.end(), units,
                      [](wchar_t wanted, wchar_t unit) { return EcmaTraits::FoldCase(unit) == wanted; });
}

bool LiteralSearch::IsWordBoundary(std::wstring_view text, std::size_t position) {
    const bool wordBefore = position > 0 && EcmaTraits::IsWordUnit(text[position - 1]);
    const bool wordAfter = position < text.size() && EcmaTraits::IsWordUnit(text[position]);
    return wordBefore != wordAfter;
}

}  // namespace linemender
