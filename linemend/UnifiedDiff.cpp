#include "UnifiedDiff.h"

#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

#include <dtl/dtl.hpp>

#include "session/TextHelpers.h"

namespace linemender::check {
namespace {

constexpr char kNoNewline[] = "\\ No newline at end of file";
constexpr std::size_t kContextLines = 3;

// One element per line, its carriage return kept, its line feed not: a last line without a line
// feed carries the marker, so that it differs from the same line with one.
std::vector<std::string> Lines(const std::wstring& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) {
            lines.push_back(ToUtf8(text.substr(start)) + "\n" + kNoNewline);
            break;
        }
        lines.push_back(ToUtf8(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

// A hunk range as unified diffs write it: the count left out when it is 1, and an empty range
// named by the line before it.
std::string Range(long long start, long long count) {
    if (count == 1) return std::to_string(start);
    if (count == 0) return std::to_string(start > 0 ? start - 1 : 0) + ",0";
    return std::to_string(start) + "," + std::to_string(count);
}

using Script = std::vector<std::pair<std::string, dtl::elemInfo>>;

char Mark(dtl::edit_t type) {
    return type == dtl::SES_ADD ? '+' : type == dtl::SES_DELETE ? '-' : ' ';
}

// The lines of script[first, end): in each run of changes its deletions first, then its additions,
// as diff -u writes them (dtl's edit script may interleave them or add first).
void WriteLines(std::ostringstream& out, const Script& script, std::size_t first, std::size_t end) {
    std::size_t k = first;
    while (k < end) {
        if (script[k].second.type == dtl::SES_COMMON) {
            out << ' ' << script[k++].first << '\n';
            continue;
        }
        std::size_t runEnd = k;
        while (runEnd < end && script[runEnd].second.type != dtl::SES_COMMON) ++runEnd;
        for (const dtl::edit_t type : {dtl::SES_DELETE, dtl::SES_ADD}) {
            for (std::size_t j = k; j < runEnd; ++j) {
                if (script[j].second.type == type) out << Mark(type) << script[j].first << '\n';
            }
        }
        k = runEnd;
    }
}

}  // namespace

std::string UnifiedDiff(const std::wstring& path, const DiffSide& before, const DiffSide& after) {
    if (before.Text == after.Text) return {};
    dtl::Diff<std::string, std::vector<std::string>> diff(Lines(before.Text), Lines(after.Text));
    diff.compose();
    // The edit script alone: hunks are cut as diff -u cuts them (three lines of context, changes
    // closer than twice that in one hunk), which dtl's own hunks do not always do.
    const auto script = diff.getSes().getSequence();
    const std::size_t size = script.size();
    const auto isCommon = [&](std::size_t i) { return script[i].second.type == dtl::SES_COMMON; };
    std::ostringstream out;
    const std::string name = ToUtf8(path);
    out << "--- " << name << '\t' << ToUtf8(before.Label) << '\n';
    out << "+++ " << name << '\t' << ToUtf8(after.Label) << '\n';
    long long oldLine = 1;  // the line numbers at script position `next`
    long long newLine = 1;
    std::size_t next = 0;
    const auto advance = [&](std::size_t to) {
        for (; next < to; ++next) {
            if (script[next].second.type != dtl::SES_ADD) ++oldLine;
            if (script[next].second.type != dtl::SES_DELETE) ++newLine;
        }
    };
    std::size_t i = 0;
    while (i < size) {
        while (i < size && isCommon(i)) ++i;
        if (i == size) break;
        std::size_t lastChange = i;
        for (std::size_t j = i; j < size;) {
            if (!isCommon(j)) {
                lastChange = j++;
                continue;
            }
            std::size_t k = j;
            while (k < size && isCommon(k)) ++k;
            if (k == size || k - j > 2 * kContextLines) break;
            j = k;
        }
        const std::size_t first = i > kContextLines ? i - kContextLines : 0;
        const std::size_t end = std::min(size, lastChange + 1 + kContextLines);
        advance(first);
        long long oldCount = 0;
        long long newCount = 0;
        for (std::size_t k = first; k < end; ++k) {
            if (script[k].second.type != dtl::SES_ADD) ++oldCount;
            if (script[k].second.type != dtl::SES_DELETE) ++newCount;
        }
        out << "@@ -" << Range(oldLine, oldCount) << " +" << Range(newLine, newCount) << " @@\n";
        WriteLines(out, script, first, end);
        i = end;
    }
    return out.str();
}

}  // namespace linemender::check
