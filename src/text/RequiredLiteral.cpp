#include "text/RequiredLiteral.h"

#include "platform/AsciiText.h"
#include "text/EcmaRegex.h"

namespace linemender {

namespace {

bool IsRepeatStart(wchar_t c) {
    return c == L'*' || c == L'+' || c == L'?' || c == L'{';
}

// An escape that stands for the unit after the backslash whatever the pattern holds: ASCII that
// is neither a letter nor a digit (Boost gives meanings to letters; digits are references).
bool IsIdentityEscape(wchar_t c) {
    return c != L'\0' && c < 0x80 && !IsAsciiLetter(c) && !IsDecimalDigit(c);
}

class LiteralScanner {
public:
    explicit LiteralScanner(std::wstring_view pattern) : in_(pattern) {}

    // Empty when the pattern shows no literal, or when it holds anything the scan does not read.
    RequiredLiteral Run() {
        std::vector<std::wstring> firstOf = LeadingAlternatives();
        while (pos_ < in_.size()) {
            if (!ScanNext()) return {};
        }
        EndRun();
        if (!best_.Prefix) best_.FirstOf = std::move(firstOf);
        return best_;
    }

private:
    bool ScanNext() {
        const wchar_t c = in_[pos_];
        if (c == L'|' || c == L')') return false;
        if (c == L'(') return EndRunAfter(SkipGroup());
        if (c == L'[') return EndRunAfter(SkipClass());
        if (c == L'{') return EndRunAfter(SkipRepeat());
        if (c == L'\\') return ScanEscape();
        if (IsSyntaxCharacter(c)) return EndRunAfter(pos_ + 1);
        return AddUnit(c, pos_ + 1);
    }

    // An escape: a unit of its own, or something that ends the run.
    bool ScanEscape() {
        if (pos_ + 1 >= in_.size()) return false;
        const wchar_t e = in_[pos_ + 1];
        if (IsIdentityEscape(e)) return AddUnit(e, pos_ + 2);
        if (e == L'k') return false;
        std::size_t end = pos_ + 2;
        if (e == L'x' && HexDigitsAt(end, 2)) end += 2;
        if (e == L'u' && HexDigitsAt(end, 4)) end += 4;
        if (e == L'c' && end < in_.size() && IsAsciiLetter(in_[end])) ++end;
        if (IsDecimalDigit(e)) {
            while (end < in_.size() && IsDecimalDigit(in_[end])) ++end;
        }
        return EndRunAfter(end);
    }

    bool HexDigitsAt(std::size_t from, std::size_t count) const {
        if (from + count > in_.size()) return false;
        for (std::size_t k = 0; k < count; ++k) {
            if (HexDigitValue(in_[from + k]) < 0) return false;
        }
        return true;
    }

    // A unit that stands for itself, ending at end: part of the run unless a repeat follows it.
    bool AddUnit(wchar_t unit, std::size_t end) {
        if (end < in_.size() && IsRepeatStart(in_[end])) return EndRunAfter(end);
        if (run_.empty()) runStart_ = pos_;
        run_ += unit;
        pos_ = end;
        return true;
    }

    // 0 from a skip means the pattern holds what the scan does not read.
    bool EndRunAfter(std::size_t end) {
        if (end == 0) return false;
        EndRun();
        pos_ = end;
        return true;
    }

    // A run at the very start is kept before any longer one: a match begins with it.
    void EndRun() {
        if (run_.empty()) return;
        const bool prefix = runStart_ == 0;
        if (prefix || (!best_.Prefix && run_.size() > best_.Text.size())) best_ = RequiredLiteral{run_, prefix, {}};
        run_.clear();
    }

    // The alternatives of a group "(a|bc)" or "(?:a|bc)" that opens the pattern, each of plain units
    // only, none empty, with no repeat after the group; none otherwise.
    std::vector<std::wstring> LeadingAlternatives() const {
        if (in_.empty() || in_[0] != L'(') return {};
        const std::size_t open = in_.starts_with(L"(?:") ? 3 : 1;
        if (open == 1 && in_.size() > 1 && in_[1] == L'?') return {};
        std::vector<std::wstring> alternatives(1);
        for (std::size_t i = open; i < in_.size(); ++i) {
            const wchar_t c = in_[i];
            if (c == L'|' || c == L')') {
                if (alternatives.back().empty()) return {};
                if (c == L')') return i + 1 < in_.size() && IsRepeatStart(in_[i + 1]) ? std::vector<std::wstring>{} : alternatives;
                alternatives.emplace_back();
            } else if (IsSyntaxCharacter(c)) {
                return {};
            } else {
                alternatives.back() += c;
            }
        }
        return {};
    }

    // The groups ECMAScript knows; Boost's others ("(?i)", "(?#", "(?>", ...) could change how
    // the rest reads.
    bool IsKnownGroupOpening(std::size_t open) const {
        if (open + 1 >= in_.size() || in_[open + 1] != L'?') return true;
        const std::wstring_view kind = in_.substr(open + 2, 2);
        if (kind.starts_with(L':') || kind.starts_with(L'=') || kind.starts_with(L'!')) return true;
        if (kind == L"<=" || kind == L"<!") return true;
        return kind.size() == 2 && kind[0] == L'<' && (IsAsciiLetter(kind[1]) || kind[1] == L'_' || kind[1] == L'$');
    }

    // Where the group opening at pos_ ends; 0 when it does not, or holds a group not known.
    std::size_t SkipGroup() const {
        std::size_t depth = 0;
        std::size_t i = pos_;
        while (i < in_.size()) {
            const wchar_t c = in_[i];
            if (c == L'\\') {
                i += 2;
            } else if (c == L'[') {
                i = SkipClassAt(i);
                if (i == 0) return 0;
            } else {
                if (c == L'(' && !IsKnownGroupOpening(i)) return 0;
                if (c == L'(') ++depth;
                if (c == L')' && --depth == 0) return i + 1;
                ++i;
            }
        }
        return 0;
    }

    std::size_t SkipClass() const { return SkipClassAt(pos_); }

    // Where the class opening at open ends. "]" right after "[" or "[^" closes it; a class
    // holding "[" may hold std::regex's [:name:], whose "]" the scan would misread.
    std::size_t SkipClassAt(std::size_t open) const {
        std::size_t i = open + 1;
        if (i < in_.size() && in_[i] == L'^') ++i;
        while (i < in_.size()) {
            const wchar_t c = in_[i];
            if (c == L']') return i + 1;
            if (c == L'[') return 0;
            i += c == L'\\' ? 2 : 1;
        }
        return 0;
    }

    // Where the repeat {n}, {n,} or {n,m} at pos_ ends; 0 for a brace that opens none.
    std::size_t SkipRepeat() const {
        std::size_t i = pos_ + 1;
        const std::size_t digits = i;
        while (i < in_.size() && IsDecimalDigit(in_[i])) ++i;
        if (i == digits) return 0;
        if (i < in_.size() && in_[i] == L',') {
            ++i;
            while (i < in_.size() && IsDecimalDigit(in_[i])) ++i;
        }
        return i < in_.size() && in_[i] == L'}' ? i + 1 : 0;
    }

    std::wstring_view in_;
    std::size_t pos_ = 0;
    std::wstring run_;
    std::size_t runStart_ = 0;
    RequiredLiteral best_;
};

}  // namespace

RequiredLiteral FindRequiredLiteral(std::wstring_view pattern) {
    return LiteralScanner(pattern).Run();
}

}  // namespace linemender
