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
    std::size_t Start() const { return Offset(found_[0].first); }
    std::size_t End() const { return Offset(found_[0].second); }
    std::size_t Offset(const wchar_t* at) const { return static_cast<std::size_t>(at - begin_); }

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

// The most groups a record keeps the places of, and the longest expansion made again from them.
constexpr std::size_t kMostGroupsRecorded = 8;
constexpr std::size_t kLongestExpansionMadeAgain = 4096;

// One match as the rebuild reads it back: where it lies, how long its expansion is, and either
// where that expansion is kept or where the groups it is made of lie within the match.
struct EditRecord {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t expansionLength = 0;
    bool kept = false;              // the expansion is among the kept ones, from expansionFrom
    std::size_t expansionFrom = 0;
    std::size_t groupCount = 0;     // otherwise: groups 1 to groupCount, each from start + offset
    std::size_t offsets[kMostGroupsRecorded] = {};  // 0: took no part; else 1 + offset
    std::size_t lengths[kMostGroupsRecorded] = {};
};

// The matches of a text, in order, each in a few bytes (lengths as 7-bit groups, the record's own
// length last so that it reads back from either end): an expansion made only of the match, its
// groups and literals is made again at the rebuild from the match itself, which is still there
// then; others are kept whole. Until they would take more memory than the text may spare.
class EditRecords {
public:
    EditRecords(const std::wstring& text, const EcmaFormat& format)
        : text_(text),
          format_(format),
          limitBytes_(std::max(text.size() * sizeof(wchar_t) / 8, kMinimumEditRecordBytes)),
          groupCount_(format.HighestGroup()),
          madeAgain_(!format.ReadsAroundMatch() && format.HighestGroup() <= kMostGroupsRecorded),
          newSize_(text.size()) {}

    // Adds the match found, telling whether its expansion differs from what it replaces.
    bool Add(const MatchFinder& finder) {
        const MatchSpan match{0, finder.Start(), finder.End()};
        scratch_.clear();
        format_.Append(scratch_, text_, match, GroupsOf(finder.Found()));
        newSize_ += scratch_.size();
        newSize_ -= match.end - match.start;
        const std::size_t from = stream_.size();
        Put(match.start - lastEnd_);
        Put(match.end - match.start);
        // The expansion's length, its lowest bit telling whether it is made again from groups.
        const bool madeAgain = madeAgain_ && scratch_.size() <= kLongestExpansionMadeAgain && GroupsWithin(finder, match);
        Put(scratch_.size() * 2 + (madeAgain ? 1 : 0));
        if (madeAgain) {
            PutGroups(finder, match);
        } else {
            expansions_.append(scratch_);
        }
        stream_.push_back(static_cast<unsigned char>(stream_.size() - from));
        lastEnd_ = match.end;
        ++count_;
        return std::wstring_view(scratch_) != std::wstring_view(text_).substr(match.start, match.end - match.start);
    }

    bool Full() const { return stream_.size() + expansions_.capacity() * sizeof(wchar_t) > limitBytes_; }
    std::size_t NewSize() const { return newSize_; }
    std::size_t Count() const { return count_; }

    // Reading the records back, from the first on or from the last back.
    class Cursor {
    public:
        explicit Cursor(const EditRecords& records) : records_(records) {}
        EditRecord First() {
            at_ = 0;
            previousEnd_ = 0;
            expansionsAt_ = 0;
            return Next();
        }
        EditRecord Next() {
            EditRecord record;
            std::size_t at = at_;
            record.start = previousEnd_ + records_.Get(at);
            record.end = record.start + records_.Get(at);
            ReadRest(record, at);
            if (record.kept) {
                record.expansionFrom = expansionsAt_;
                expansionsAt_ += record.expansionLength;
            }
            at_ = at + 1;
            previousEnd_ = record.end;
            return record;
        }
        EditRecord Last() {
            at_ = records_.stream_.size();
            end_ = records_.lastEnd_;
            expansionsAt_ = records_.expansions_.size();
            return Previous();
        }
        EditRecord Previous() {
            const std::size_t from = at_ - 1 - records_.stream_[at_ - 1];
            std::size_t at = from;
            EditRecord record;
            const std::size_t gap = records_.Get(at);
            const std::size_t length = records_.Get(at);
            record.end = end_;
            record.start = end_ - length;
            ReadRest(record, at);
            if (record.kept) {
                expansionsAt_ -= record.expansionLength;
                record.expansionFrom = expansionsAt_;
            }
            at_ = from;
            end_ = record.start - gap;
            return record;
        }

    private:
        void ReadRest(EditRecord& record, std::size_t& at) const {
            const std::size_t expansion = records_.Get(at);
            record.expansionLength = expansion / 2;
            record.kept = (expansion & 1) == 0;
            if (record.kept) return;
            record.groupCount = records_.groupCount_;
            for (std::size_t g = 0; g < record.groupCount; ++g) {
                record.offsets[g] = records_.Get(at);
                record.lengths[g] = records_.Get(at);
            }
        }

        const EditRecords& records_;
        std::size_t at_ = 0;
        std::size_t previousEnd_ = 0;
        std::size_t end_ = 0;
        std::size_t expansionsAt_ = 0;
    };

    std::wstring_view Kept(const EditRecord& record) const {
        return std::wstring_view(expansions_).substr(record.expansionFrom, record.expansionLength);
    }

private:
    // Whether every group that took part lies within the match (not in a lookaround outside it).
    bool GroupsWithin(const MatchFinder& finder, const MatchSpan& match) const {
        for (std::size_t g = 1; g <= groupCount_; ++g) {
            const auto& sub = finder.Found()[static_cast<int>(g)];
            if (sub.matched && (finder.Offset(sub.first) < match.start || finder.Offset(sub.second) > match.end)) {
                return false;
            }
        }
        return true;
    }

    // Each group's place within the match, 0 for one that took no part.
    void PutGroups(const MatchFinder& finder, const MatchSpan& match) {
        for (std::size_t g = 1; g <= groupCount_; ++g) {
            const auto& sub = finder.Found()[static_cast<int>(g)];
            Put(sub.matched ? finder.Offset(sub.first) - match.start + 1 : 0);
            Put(sub.matched ? static_cast<std::size_t>(sub.second - sub.first) : 0);
        }
    }

    void Put(std::size_t value) {
        for (; value >= 0x80; value >>= 7) stream_.push_back(static_cast<unsigned char>(value | 0x80));
        stream_.push_back(static_cast<unsigned char>(value));
    }
    std::size_t Get(std::size_t& at) const {
        std::size_t value = 0;
        for (unsigned shift = 0;; shift += 7) {
            const unsigned char byte = stream_[at++];
            value |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) return value;
        }
    }

    const std::wstring& text_;
    const EcmaFormat& format_;
    std::size_t limitBytes_;
    std::size_t groupCount_;
    bool madeAgain_;
    std::size_t newSize_;
    std::size_t lastEnd_ = 0;
    std::size_t count_ = 0;
    std::deque<unsigned char> stream_;  // in blocks: growing never copies what is kept
    std::wstring expansions_;
    std::wstring scratch_;
};

// Rebuilds the text in its own buffer, whose capacity holds the new size. Output keeps the order
// of the input, so a stretch of kept units that moves towards the front never overwrites units
// not yet moved when the stretches are moved from the front, and one that moves towards the back
// never does when they are moved from the back; nor does either overwrite a match not yet
// replaced, from which its expansion is made again. Each expansion is written with the stretch
// after it. Allocates nothing: it cannot fail once begun.
class InPlaceSplice {
public:
    InPlaceSplice(std::wstring& text, const EditRecords& records, const EcmaFormat& format, std::wstring& scratch)
        : text_(text), records_(records), format_(format), scratch_(scratch) {}

    void Run() {
        const std::size_t oldSize = text_.size();
        const std::size_t newSize = records_.NewSize();
        if (newSize > oldSize) text_.resize(newSize);  // within the capacity: no unit moves
        units_ = text_.data();
        EditRecords::Cursor forward(records_);
        std::ptrdiff_t shift = 0;
        EditRecord record = forward.First();
        for (std::size_t k = 0; k < records_.Count(); ++k) {
            const EditRecord next = k + 1 < records_.Count() ? forward.Next() : EditRecord{};
            shift += ShiftOf(record);
            if (shift <= 0) Place(record, shift, k + 1 < records_.Count() ? next.start : oldSize);
            record = next;
        }
        EditRecords::Cursor backward(records_);
        std::size_t keptEnd = oldSize;
        for (std::size_t k = records_.Count(); k-- > 0;) {
            record = k + 1 == records_.Count() ? backward.Last() : backward.Previous();
            if (shift > 0) Place(record, shift, keptEnd);
            shift -= ShiftOf(record);
            keptEnd = record.start;
        }
        if (newSize < oldSize) text_.resize(newSize);
    }

private:
    // How far the units after the record move, beyond those after the records before it.
    static std::ptrdiff_t ShiftOf(const EditRecord& record) {
        return static_cast<std::ptrdiff_t>(record.expansionLength) - static_cast<std::ptrdiff_t>(record.end - record.start);
    }

    // The record's expansion, and the kept units after it up to keptEnd, which move by shift.
    void Place(const EditRecord& record, std::ptrdiff_t shift, std::size_t keptEnd) {
        std::wstring_view expansion;
        if (record.kept) {
            expansion = records_.Kept(record);
        } else {
            MakeAgain(record);
            expansion = scratch_;
        }
        const std::size_t target = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(record.end) + shift);
        std::char_traits<wchar_t>::move(units_ + target, units_ + record.end, keptEnd - record.end);
        std::char_traits<wchar_t>::copy(units_ + target - expansion.size(), expansion.data(), expansion.size());
    }

    // The expansion from the match, still where it was found; the scratch holds the longest one.
    void MakeAgain(const EditRecord& record) {
        scratch_.clear();
        const MatchSpan match{0, record.start, record.end};
        const wchar_t* const units = units_;
        format_.Append(scratch_, std::wstring_view(units, text_.size()), match, [&record, units](std::size_t group) {
            const std::size_t g = group - 1;
            if (g >= record.groupCount || record.offsets[g] == 0) return std::wstring_view();
            return std::wstring_view(units + record.start + record.offsets[g] - 1, record.lengths[g]);
        });
    }

    std::wstring& text_;
    const EditRecords& records_;
    const EcmaFormat& format_;
    std::wstring& scratch_;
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
    EditRecords::Cursor cursor(records);
    for (std::size_t k = 0; k < records.Count(); ++k) {
        const EditRecord record = k == 0 ? cursor.First() : cursor.Next();
        result.append(text, previousEnd, record.start - previousEnd);
        if (record.kept) {
            result.append(records.Kept(record));
        } else {
            format.Append(result, text, MatchSpan{0, record.start, record.end}, [&record, &text](std::size_t group) {
                const std::size_t g = group - 1;
                if (g >= record.groupCount || record.offsets[g] == 0) return std::wstring_view();
                return std::wstring_view(text).substr(record.start + record.offsets[g] - 1, record.lengths[g]);
            });
        }
        previousEnd = record.end;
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
    EditRecords records(text, format);
    bool full = false;
    do {
        ++count.Matches;
        if (records.Add(finder)) count.Changed = true;
        full = records.Full();
    } while (!firstOnly && !full && finder.Next());
    if (!full && records.NewSize() <= text.capacity()) {
        std::wstring scratch;
        scratch.reserve(kLongestExpansionMadeAgain);
        InPlaceSplice(text, records, format, scratch).Run();
    } else {
        BuildBeside(text, records, format, full && !firstOnly ? &finder : nullptr, count);
    }
    return count;
}

}  // namespace linemender
