#include "ChangedLines.h"

#include <vector>

namespace linemender::check {
namespace {

// A line shown in a finding is cut to this many characters.
constexpr std::size_t kShownLength = 160;

// The text's lines, each with its line feed (the last one may lack it).
std::vector<std::wstring> SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(L'\n', start);
        const std::size_t next = end == std::wstring::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    return lines;
}

std::wstring WithoutLineEnd(std::wstring line) {
    if (!line.empty() && line.back() == L'\n') line.pop_back();
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    return line;
}

std::wstring Joined(const std::vector<std::wstring>& lines, std::size_t from, std::size_t to) {
    std::wstring shown;
    for (std::size_t i = from; i < to; ++i) {
        if (i != from) shown += L"\\n";
        shown += WithoutLineEnd(lines[i]);
        if (shown.size() > kShownLength) return shown.substr(0, kShownLength) + L"...";
    }
    return shown;
}

// A side as a finding quotes it.
std::wstring Quoted(const std::wstring& shown, bool hasLines) {
    if (hasLines && shown.empty()) return L"an empty line";
    return L"\"" + shown + L"\"";
}

}  // namespace

RepairChange ChangedLines(const std::wstring& before, const std::wstring& after) {
    const std::vector<std::wstring> old = SplitLines(before);
    const std::vector<std::wstring> now = SplitLines(after);
    std::size_t head = 0;
    while (head < old.size() && head < now.size() && old[head] == now[head]) ++head;
    std::size_t tail = 0;
    while (tail < old.size() - head && tail < now.size() - head &&
           old[old.size() - 1 - tail] == now[now.size() - 1 - tail]) {
        ++tail;
    }
    RepairChange change;
    change.BeforeLines = old.size() - head - tail;
    change.AfterLines = now.size() - head - tail;
    change.Before = Joined(old, head, old.size() - tail);
    change.After = Joined(now, head, now.size() - tail);
    return change;
}

std::wstring DescribeChange(const RepairChange& change) {
    const std::wstring before = Quoted(change.Before, change.BeforeLines != 0);
    const std::wstring after = Quoted(change.After, change.AfterLines != 0);
    if (change.BeforeLines == 0) return L"it adds " + after;
    if (change.AfterLines == 0) return L"it removes " + before;
    return before + L" becomes " + after;
}

}  // namespace linemender::check
