#include "text/RegexEdit.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <string_view>
#include <vector>

namespace linemender {

namespace {

namespace flags = boost::regex_constants;
using Clock = std::chrono::steady_clock;

// Reading the clock costs little next to a search, but not nothing: between searches it is read
// every few matches (inside one, the traits read it; EcmaTraits.h).
constexpr unsigned kMatchesBetweenClockReadings = 64;

// Arms the regex's traits with the rule's deadline for as long as the edit runs.
class DeadlineWatch {
public:
    DeadlineWatch(const EcmaRegex& regex, const Clock::time_point& deadline) : traits_(regex.get_traits()) {
        traits_.WatchDeadline(&deadline);
    }
    ~DeadlineWatch() { traits_.WatchDeadline(nullptr); }
    DeadlineWatch(const DeadlineWatch&) = delete;
    DeadlineWatch& operator=(const DeadlineWatch&) = delete;

private:
    const EcmaTraits& traits_;
};

// The matches of ECMAScript's global replace: each search starts where the last match ended, or
// one unit past an empty match, so an empty match may follow a non-empty one but never stands
// where the last match began. Every search reads the whole text (^ only at its start, \b and
// lookbehinds see the units before).
class MatchFinder {
public:
    MatchFinder(const RegexRoute& route, std::wstring_view text, std::chrono::milliseconds budget)
        : route_(route),
          text_(text),
          begin_(text.data()),
          end_(text.data() + text.size()),
          budget_(budget),
          deadline_(Clock::now() + budget),
          watch_(*route.Regex, deadline_),
          starts_(route.Starts.size()) {}

    // The next match, in Found(); false when there is none.
    bool Next() {
        if (!started_) {
            started_ = true;
            return Search(begin_);
        }
        if (++matchesSinceReading_ == kMatchesBetweenClockReadings || budget_.count() <= 0) {
            matchesSinceReading_ = 0;
            if (Clock::now() >= deadline_) throw RuleOutOfTime();
        }
        const wchar_t* from = found_[0].second;
        if (found_[0].first == found_[0].second) {
            if (from == end_) return false;
            ++from;
        }
        return Search(from);
    }

    const boost::match_results<const wchar_t*>& Found() const { return found_; }
    std::size_t Start() const { return static_cast<std::size_t>(found_[0].first - begin_); }
    std::size_t End() const { return static_cast<std::size_t>(found_[0].second - begin_); }

private:
    bool Search(const wchar_t* from) {
        if (route_.Required != nullptr && NextOf(*route_.Required, required_, Offset(from)) == LiteralSearch::NotFound) {
            return false;
        }
        if (route_.Starts.empty()) return SearchAt(from, flags::match_default);
        for (;;) {
            const std::size_t next = NextStart(Offset(from));
            if (next == LiteralSearch::NotFound) return false;
            // Only where one of them stands may a match begin.
            if (SearchAt(begin_ + next, flags::match_continuous)) return true;
            from = begin_ + next + 1;
        }
    }

    bool SearchAt(const wchar_t* from, flags::match_flag_type kind) {
        if (from != begin_) kind |= flags::match_prev_avail;
        return boost::regex_search(from, end_, found_, *route_.Regex, kind, begin_);
    }

    std::size_t Offset(const wchar_t* at) const { return static_cast<std::size_t>(at - begin_); }

    // Where a literal next occurs at or after from, found once for every stretch searched.
    struct NextPlace {
        bool known = false;
        std::size_t at = 0;
    };
    std::size_t NextOf(const LiteralSearch& literal, NextPlace& place, std::size_t from) const {
        if (!place.known || (place.at != LiteralSearch::NotFound && place.at < from)) {
            place.at = literal.Find(text_, from);
            place.known = true;
        }
        return place.at;
    }

    std::size_t NextStart(std::size_t from) {
        std::size_t next = LiteralSearch::NotFound;
        for (std::size_t k = 0; k < route_.Starts.size(); ++k) {
            next = std::min(next, NextOf(route_.Starts[k], starts_[k], from));
        }
        return next;
    }

    const RegexRoute& route_;
    std::wstring_view text_;
    const wchar_t* begin_;
    const wchar_t* end_;
    std::chrono::milliseconds budget_;
    Clock::time_point deadline_;
    DeadlineWatch watch_;
    boost::match_results<const wchar_t*> found_;
    bool started_ = false;
    unsigned matchesSinceReading_ = 0;
    NextPlace required_;
    std::vector<NextPlace> starts_;
};

// The text of group n of the match found, empty when it took no part.
auto GroupsOf(const boost::match_results<const wchar_t*>& found) {
    return [&found](std::size_t group) {
        const auto& sub = found[static_cast<int>(group)];
        return sub.matched ? std::wstring_view(sub.first, static_cast<std::size_t>(sub.second - sub.first))
                           : std::wstring_view();
    };
}

// One match found: where it lies, and where its expansion ends among the expansions.
struct EditRecord {
    std::size_t start;
    std::size_t end;
    std::size_t expansionEnd;
};

// The matches of a text, in order, with their expansions, until they would take more memory
// than the text may spare for them.
class EditRecords {
public:
    explicit EditRecords(const std::wstring& text)
        : text_(text),
          limitBytes_(std::max(text.size() * sizeof(wchar_t) / 12, kMinimumEditRecordBytes)),
          newSize_(text.size()) {}

    // Adds the match found, telling whether its expansion differs from what it replaces.
    bool Add(const EcmaFormat& format, const MatchFinder& finder) {
        const MatchSpan match{0, finder.Start(), finder.End()};
        const std::size_t from = expansions_.size();
        format.Append(expansions_, text_, match, GroupsOf(finder.Found()));
        const std::size_t length = expansions_.size() - from;
        newSize_ += length;
        newSize_ -= match.end - match.start;
        records_.push_back({match.start, match.end, expansions_.size()});
        return std::wstring_view(expansions_).substr(from) !=
               std::wstring_view(text_).substr(match.start, match.end - match.start);
    }

    bool Full() const {
        return records_.size() * sizeof(EditRecord) + expansions_.capacity() * sizeof(wchar_t) > limitBytes_;
    }

    std::size_t NewSize() const { return newSize_; }
    std::size_t Count() const { return records_.size(); }
    const EditRecord& operator[](std::size_t k) const { return records_[k]; }
    std::wstring_view Expansion(std::size_t k) const {
        const std::size_t from = k == 0 ? 0 : records_[k - 1].expansionEnd;
        return std::wstring_view(expansions_).substr(from, records_[k].expansionEnd - from);
    }

private:
    const std::wstring& text_;
    std::size_t limitBytes_;
    std::size_t newSize_;
    std::deque<EditRecord> records_;  // in blocks: growing never copies what is kept
    std::wstring expansions_;
};

// Rebuilds the text in its own buffer, whose capacity holds the new size. Output keeps the order
// of the input, so a stretch of kept units that moves towards the front never overwrites units
// not yet moved when the stretches are moved from the front, and one that moves towards the back
// never does when they are moved from the back. Each expansion is written with the stretch after it.
class InPlaceSplice {
public:
    InPlaceSplice(std::wstring& text, const EditRecords& records) : text_(text), records_(records) {}

    void Run() {
        const std::size_t oldSize = text_.size();
        const std::size_t newSize = records_.NewSize();
        if (newSize > oldSize) text_.resize(newSize);  // within the capacity: no unit moves
        units_ = text_.data();
        std::ptrdiff_t shift = 0;
        for (std::size_t k = 0; k < records_.Count(); ++k) {
            shift += ShiftOf(k);
            if (shift <= 0) Place(k, shift, oldSize);
        }
        for (std::size_t k = records_.Count(); k-- > 0;) {
            if (shift > 0) Place(k, shift, oldSize);
            shift -= ShiftOf(k);
        }
        if (newSize < oldSize) text_.resize(newSize);
    }

private:
    // How far the units after record k move, beyond those after the records before it.
    std::ptrdiff_t ShiftOf(std::size_t k) const {
        const EditRecord& record = records_[k];
        return static_cast<std::ptrdiff_t>(records_.Expansion(k).size()) -
               static_cast<std::ptrdiff_t>(record.end - record.start);
    }

    // Record k's expansion, and the kept units after it, which move by shift.
    void Place(std::size_t k, std::ptrdiff_t shift, std::size_t oldSize) {
        const EditRecord& record = records_[k];
        const std::size_t keptEnd = k + 1 < records_.Count() ? records_[k + 1].start : oldSize;
        const std::size_t target = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(record.end) + shift);
        std::char_traits<wchar_t>::move(units_ + target, units_ + record.end, keptEnd - record.end);
        const std::wstring_view expansion = records_.Expansion(k);
        std::char_traits<wchar_t>::copy(units_ + target - expansion.size(), expansion.data(), expansion.size());
    }

    std::wstring& text_;
    const EditRecords& records_;
    wchar_t* units_ = nullptr;
};

// The result built beside the text: the records so far, then, when the finder has more, the
// matches it goes on to find.
void BuildBeside(std::wstring& text, const EditRecords& records, const EcmaFormat& format, MatchFinder* more,
                 RegexEditCount& count) {
    std::wstring result;
    // Room for the edited text to grow by an eighth before it is moved once.
    result.reserve(std::max(records.NewSize(), text.size() + text.size() / 8));
    std::size_t previousEnd = 0;
    for (std::size_t k = 0; k < records.Count(); ++k) {
        result.append(text, previousEnd, records[k].start - previousEnd);
        result.append(records.Expansion(k));
        previousEnd = records[k].end;
    }
    while (more != nullptr && more->Next()) {
        ++count.Matches;
        const MatchSpan match{previousEnd, more->Start(), more->End()};
        result.append(text, previousEnd, match.start - previousEnd);
        const std::size_t expansion = result.size();
        format.Append(result, text, match, GroupsOf(more->Found()));
        if (!count.Changed) {
            count.Changed = std::wstring_view(result).substr(expansion) !=
                            std::wstring_view(text).substr(match.start, match.end - match.start);
        }
        previousEnd = match.end;
    }
    result.append(text, previousEnd);
    text.swap(result);
}

}  // namespace

RegexEditCount EditByRegex(const RegexRoute& route, const EcmaFormat& format, bool firstOnly, std::wstring& text,
                           std::chrono::milliseconds budget) {
    RegexEditCount count;
    MatchFinder finder(route, text, budget);
    if (!finder.Next()) return count;
    EditRecords records(text);
    bool full = false;
    do {
        ++count.Matches;
        if (records.Add(format, finder)) count.Changed = true;
        full = records.Full();
    } while (!firstOnly && !full && finder.Next());
    if (!full && records.NewSize() <= text.capacity()) {
        InPlaceSplice(text, records).Run();
    } else {
        BuildBeside(text, records, format, full && !firstOnly ? &finder : nullptr, count);
    }
    return count;
}

}  // namespace linemender
