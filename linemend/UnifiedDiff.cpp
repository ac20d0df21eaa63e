#include "UnifiedDiff.h"

#include <sstream>
#include <vector>

#include <dtl/dtl.hpp>

#include "TextConvert.h"

namespace linemender::check {
namespace {

constexpr char kNoNewline[] = "\\ No newline at end of file";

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

}  // namespace

std::string UnifiedDiff(const std::wstring& path, const DiffSide& before, const DiffSide& after) {
    if (before.Text == after.Text) return {};
    using Diff = dtl::Diff<std::string, std::vector<std::string>>;
    Diff diff(Lines(before.Text), Lines(after.Text));
    diff.compose();
    // Three lines of context, dtl's width and the usual one.
    diff.composeUnifiedHunks();
    std::ostringstream out;
    const std::string name = ToUtf8(path);
    out << "--- " << name << '\t' << ToUtf8(before.Label) << '\n';
    out << "+++ " << name << '\t' << ToUtf8(after.Label) << '\n';
    for (const auto& hunk : diff.getUniHunks()) {
        out << "@@ -" << Range(hunk.a, hunk.b) << " +" << Range(hunk.c, hunk.d) << " @@\n";
        for (const auto& line : hunk.common[0]) out << ' ' << line.first << '\n';
        for (const auto& line : hunk.change) {
            const char mark = line.second.type == dtl::SES_ADD ? '+' : line.second.type == dtl::SES_DELETE ? '-' : ' ';
            out << mark << line.first << '\n';
        }
        for (const auto& line : hunk.common[1]) out << ' ' << line.first << '\n';
    }
    return out.str();
}

}  // namespace linemender::check
