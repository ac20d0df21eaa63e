#include "text/EcmaRegex.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/AsciiText.h"

namespace linemender {

namespace {

// ECMAScript's "." : every unit but the four line terminators (Boost's own dot also stops at
// \f and U+0085).
constexpr std::wstring_view AnyButLineEnd = L"[^\\x{A}\\x{D}\\x{2028}\\x{2029}]";
constexpr std::wstring_view AnyUnit = L"[\\s\\S]";
constexpr std::wstring_view NoUnit = L"[^\\s\\S]";

// The translation refuses without saying where; these are all the ways it refuses.
constexpr wchar_t kEcmaRefusal[] =
    L"not a valid ECMAScript pattern (an unclosed class, a reversed or class-bounded range, a reference "
    L"to a group that does not exist, a malformed or repeated group name, a trailing backslash or \\0 "
    L"before a digit), or a lookbehind with too many alternatives, or the layout mode (?x)";

// Boost works out the length of a lookbehind by walking every path through its alternatives,
// recursing once per alternative: deep on the stack, and in time that multiplies with each
// alternation in a row. A lookbehind with more paths than this is refused before it gets there.
constexpr std::uint64_t MaxLookbehindPaths = 1000;

// Ranges are cut where case folding changes, so that a folded range still holds exactly the
// folded units of the original one: [0-Z] must not become [0-z] under icase.
constexpr std::uint32_t FoldSegmentEnds[] = {L'A' - 1, L'Z', L'a' - 1, L'z', 0xFFFFFFFFu};

// The units of a group's name, as of an identifier: letters, "$", "_" and every unit beyond
// ASCII, then digits too.
bool IsNameStart(wchar_t c) {
    return IsAsciiLetter(c) || c == L'$' || c == L'_' || c >= 0x80;
}
bool IsNamePart(wchar_t c) {
    return IsNameStart(c) || IsDecimalDigit(c);
}

// The class names of std::regex_traits; the traits also answer to the capitals of \D \S \W,
// which must not be spelled as names.
bool IsPosixClassName(std::wstring_view name) {
    static constexpr std::wstring_view Names[] = {L"alnum", L"alpha",  L"blank", L"cntrl", L"digit",
                                                  L"graph", L"lower",  L"print", L"punct", L"space",
                                                  L"upper", L"xdigit", L"d",     L"s",     L"w"};
    for (const std::wstring_view known : Names) {
        if (known == name) return true;
    }
    return false;
}

bool IsClassEscapeLetter(wchar_t c) {
    return c == L'd' || c == L'D' || c == L's' || c == L'S' || c == L'w' || c == L'W';
}

void AppendUnit(std::wstring& out, std::uint32_t unit) {
    out += L"\\x{";
    out += HexText(unit, 1, true);
    out += L'}';
}

void AppendDecimal(std::wstring& out, unsigned number) {
    out += std::to_wstring(number);
}

class PatternTranslator {
public:
    explicit PatternTranslator(std::wstring_view pattern) : in_(pattern) {
        // Where each of ":]", ".]" and "=]" last occurs, so that looking for one that is not
        // there costs nothing: "[[.[.[." must not take time growing with the square of its length.
        for (std::size_t i = 0; i + 1 < in_.size(); ++i) {
            if (in_[i + 1] != L']') continue;
            if (const int kind = BracketKind(in_[i]); kind >= 0) lastBracketClose_[kind] = i;
        }
    }

    std::optional<TranslatedPattern> Run() {
        CountGroups();
        if (!namesValid_) return std::nullopt;
        groupStack_.emplace_back();
        while (pos_ < in_.size()) {
            if (!TranslateNext()) return std::nullopt;
        }
        return TranslatedPattern{std::move(out_), std::move(names_)};
    }

private:
    // What begins at pos_, noting where an atom of one unit begins, for a repeat after it.
    bool TranslateNext() {
        const wchar_t c = in_[pos_];
        const std::size_t start = out_.size();
        bool ok = true;
        bool oneUnit = false;
        if (c == L'\\') {
            oneUnit = IsOneUnitEscape();
            ok = TranslateEscape();
        } else if (c == L'(') {
            ok = OpenGroup();
        } else if (c == L'|') {
            Group& group = groupStack_.back();
            group.paths = AddPaths(group.paths, group.current);
            group.current = 1;
            out_ += c;
            ++pos_;
        } else if (c == L')') {
            ok = CloseGroup();
        } else if (c == L'[') {
            oneUnit = true;
            ok = TranslateClass();
        } else if (c == L'.') {
            oneUnit = true;
            out_ += AnyButLineEnd;
            ++pos_;
        } else if (c == L'\0') {
            oneUnit = true;
            AppendUnit(out_, 0);
            ++pos_;
        } else if (c == L'{' && BraceRepeatEnd() != 0) {
            TranslateBraceRepeat();
        } else {
            // ? * + } ^ $ and every other unit read the same in both syntaxes.
            oneUnit = !IsSyntaxCharacter(c);
            out_ += c;
            ++pos_;
        }
        lastOneUnitAtom_ = oneUnit ? start : NoPosition;
        return ok;
    }

    // Whether the escape at pos_ stands for one unit, or one of a class: not \b, \B or a reference.
    bool IsOneUnitEscape() const {
        const wchar_t e = At(pos_ + 1);
        if (e == L'b' || e == L'B' || (e >= L'1' && e <= L'9')) return false;
        return e != L'k' || names_.empty();
    }

    // Where a repeat {n}, {n,} or {n,m} at pos_ ends; 0 when the brace opens none.
    std::size_t BraceRepeatEnd() const {
        std::size_t i = pos_ + 1;
        const std::size_t digits = i;
        while (Has(i) && IsDecimalDigit(in_[i])) ++i;
        if (i == digits) return 0;
        if (At(i) == L',') {
            ++i;
            while (Has(i) && IsDecimalDigit(in_[i])) ++i;
        }
        return Has(i) && in_[i] == L'}' ? i + 1 : 0;
    }

    // A lazy repeat with an upper bound, of an atom of one unit: Boost's search, once a try that
    // began with it fails, starts the next try past units where a match may still begin (with
    // a{0,2}?\b in "aaaa" it misses the second one). Grouped, the atom is repeated the general way.
    void TranslateBraceRepeat() {
        const std::size_t end = BraceRepeatEnd();
        const std::wstring_view repeat = in_.substr(pos_, end - pos_);
        const bool bounded = repeat.find(L',') != std::wstring_view::npos && repeat[repeat.size() - 2] != L',';
        const bool lazy = At(end) == L'?' && Has(end);
        if (lazy && bounded && lastOneUnitAtom_ != NoPosition) {
            out_.insert(lastOneUnitAtom_, L"(?:");
            out_ += L')';
        }
        const std::size_t length = end - pos_ + (lazy ? 1 : 0);
        out_.append(in_.substr(pos_, length));
        pos_ += length;
    }

    // One member of a class: a unit, or a set of units (\d \D \s \S \w \W, [:name:], [=x=]),
    // kept as its text in Boost's syntax.
    struct ClassAtom {
        bool isSet = false;
        std::wstring setText;
        std::uint32_t unit = 0;
    };

    // A group being read, and how many paths lead through its alternatives (counted up to just
    // past MaxLookbehindPaths).
    struct Group {
        unsigned number = 0;  // a capturing group's; 0 for others
        bool lookbehind = false;
        bool assertion = false;     // a lookaround: Boost steps over it when measuring a lookbehind
        std::uint64_t paths = 0;    // through the alternatives before the current one
        std::uint64_t current = 1;  // through the current alternative so far
    };

    static std::uint64_t AddPaths(std::uint64_t a, std::uint64_t b) {
        const std::uint64_t sum = a + b;
        return sum > MaxLookbehindPaths ? MaxLookbehindPaths + 1 : sum;
    }
    static std::uint64_t MultiplyPaths(std::uint64_t a, std::uint64_t b) {
        const std::uint64_t product = a * b;
        return product > MaxLookbehindPaths ? MaxLookbehindPaths + 1 : product;
    }

    static int BracketKind(wchar_t c) { return c == L':' ? 0 : c == L'.' ? 1 : c == L'=' ? 2 : -1; }

    wchar_t At(std::size_t index) const { return index < in_.size() ? in_[index] : L'\0'; }
    bool Has(std::size_t index) const { return index < in_.size(); }

    // Capturing groups decide what \N means; named groups make \k<name> a reference.
    void CountGroups() {
        std::size_t i = 0;
        while (i < in_.size()) {
            const wchar_t c = in_[i];
            if (c == L'\\') {
                i += 2;
            } else if (c == L'[') {
                ++i;
                if (At(i) == L'^') ++i;
                while (Has(i) && in_[i] != L']') {
                    const std::size_t close = BracketEnd(i);
                    i = close != 0 ? close : i + ((in_[i] == L'\\') ? 2 : 1);
                }
                ++i;
            } else {
                if (c == L'(') CountGroupAt(i);
                ++i;
            }
        }
    }

    void CountGroupAt(std::size_t open) {
        if (!Has(open + 1) || in_[open + 1] != L'?') {
            ++groups_;
            return;
        }
        const std::size_t nameStart = GroupNameStart(open);
        if (nameStart == 0) return;
        ++groups_;
        const std::size_t nameEnd = NameEnd(nameStart, At(nameStart - 1) == L'\'' ? L'\'' : L'>');
        // A malformed or repeated name is refused, as ECMAScript refuses it.
        if (nameEnd == 0 || !names_.emplace(in_.substr(nameStart, nameEnd - nameStart), groups_).second) {
            namesValid_ = false;
        }
    }

    // Where the name of a named group opening at "(" begins: "(?<name>", or Boost's own
    // "(?P<name>" and "(?'name'"; 0 when the group has no name.
    std::size_t GroupNameStart(std::size_t open) const {
        if (At(open + 1) != L'?') return 0;
        const wchar_t kind = At(open + 2);
        if (kind == L'<' && Has(open + 3) && At(open + 3) != L'=' && At(open + 3) != L'!') return open + 3;
        if (kind == L'P' && At(open + 3) == L'<') return open + 4;
        if (kind == L'\'') return open + 3;
        return 0;
    }

    // The end of a name that begins at start and is closed by close; 0 when it is not one.
    std::size_t NameEnd(std::size_t start, wchar_t close) const {
        if (!Has(start) || !IsNameStart(in_[start])) return 0;
        std::size_t i = start + 1;
        while (Has(i) && IsNamePart(in_[i])) ++i;
        return At(i) == close && Has(i) ? i : 0;
    }

    // "(": a group to count paths in; a Boost comment "(?#...)" is kept as Boost reads it, up to
    // its first ")", so that the groups counted here are the ones Boost sees.
    bool OpenGroup() {
        if (At(pos_ + 1) == L'?' && At(pos_ + 2) == L'#') {
            const std::size_t close = in_.find(L')', pos_ + 3);
            if (close == std::wstring_view::npos) return false;
            out_.append(in_.substr(pos_, close + 1 - pos_));
            pos_ = close + 1;
            return true;
        }
        if (At(pos_ + 1) == L'?' && SwitchesOnLayoutMode(pos_ + 2)) return false;
        if (in_.substr(pos_, 4) == L"(?=)") {
            // An empty lookahead always holds; Boost refuses it.
            out_ += L"(?:)";
            pos_ += 4;
            return true;
        }
        groupStack_.push_back(GroupAt(pos_));
        out_ += L'(';
        return true;
    }

    // The group that "(" opens, with pos_ moved past its opening. Named groups are numbered groups
    // to Boost: references are translated by number.
    Group GroupAt(std::size_t open) {
        Group group;
        pos_ = open + 1;
        if (const std::size_t nameStart = GroupNameStart(open); nameStart != 0) {
            group.number = ++groupsOpened_;
            pos_ = NameEnd(nameStart, At(nameStart - 1) == L'\'' ? L'\'' : L'>') + 1;
        } else if (At(open + 1) == L'?') {
            const wchar_t kind = At(open + 2);
            group.lookbehind = kind == L'<' && (At(open + 3) == L'=' || At(open + 3) == L'!');
            group.assertion = group.lookbehind || kind == L'=' || kind == L'!';
        } else {
            group.number = ++groupsOpened_;
        }
        return group;
    }

    // ")": refuses a lookbehind with too many paths. An unmatched ")" is left to Boost to refuse.
    bool CloseGroup() {
        if (groupStack_.size() > 1) {
            const Group group = groupStack_.back();
            groupStack_.pop_back();
            const std::uint64_t paths = AddPaths(group.paths, group.current);
            if (group.lookbehind && paths > MaxLookbehindPaths) return false;
            Group& outer = groupStack_.back();
            outer.current = MultiplyPaths(outer.current, group.assertion ? 1 : paths);
        }
        out_ += L')';
        ++pos_;
        return true;
    }

    // Boost's option group "(?x)" or "(?x:" (letters, "-", then ":" or ")"), with x before any
    // "-": it would read spaces and "#" comments as layout, parting the pattern otherwise than
    // the groups counted here (ECMAScript has no such mode).
    bool SwitchesOnLayoutMode(std::size_t from) const {
        bool layout = false;
        bool off = false;
        std::size_t i = from;
        for (; Has(i) && (IsAsciiLetter(in_[i]) || in_[i] == L'-'); ++i) {
            if (in_[i] == L'-') off = true;
            if (in_[i] == L'x' && !off) layout = true;
        }
        return layout && Has(i) && (in_[i] == L':' || in_[i] == L')');
    }

    bool TranslateEscape() {
        if (!Has(pos_ + 1)) return false;
        const wchar_t e = in_[pos_ + 1];
        if (e == L'k' && !names_.empty()) return TranslateNamedReference();
        if (IsClassEscapeLetter(e) || e == L'b' || e == L'B') {
            out_ += L'\\';
            out_ += e;
            pos_ += 2;
            return true;
        }
        if (e >= L'1' && e <= L'9') return TranslateBackReference();
        std::uint32_t unit = 0;
        if (!ReadCharacterEscape(false, unit)) return false;
        AppendUnit(out_, unit);
        return true;
    }

    // \N with all its digits. Perl reads one digit only, and fails a reference to a group that
    // took no part in the match where ECMAScript matches the empty text.
    bool TranslateBackReference() {
        std::size_t i = pos_ + 1;
        unsigned number = 0;
        while (Has(i) && IsDecimalDigit(in_[i])) {
            if (number <= groups_) number = number * 10 + static_cast<unsigned>(in_[i] - L'0');
            ++i;
        }
        if (number > groups_) return false;
        AppendReference(number);
        pos_ = i;
        return true;
    }

    // \k<name>, in a pattern with named groups: the reference to that group by its number. Any
    // other \k is refused there, as ECMAScript refuses it.
    bool TranslateNamedReference() {
        if (At(pos_ + 2) != L'<') return false;
        const std::size_t nameEnd = NameEnd(pos_ + 3, L'>');
        if (nameEnd == 0) return false;
        const auto named = names_.find(in_.substr(pos_ + 3, nameEnd - pos_ - 3));
        if (named == names_.end()) return false;
        AppendReference(static_cast<unsigned>(named->second));
        pos_ = nameEnd + 1;
        return true;
    }

    // A reference to a group that took no part in the match matches the empty text, and so does
    // one inside the group it names, which has then taken no part yet (Boost would read what an
    // earlier try of the group took).
    void AppendReference(unsigned number) {
        for (const Group& open : groupStack_) {
            if (open.number == number) {
                out_ += L"(?:)";
                return;
            }
        }
        out_ += L"(?(";
        AppendDecimal(out_, number);
        out_ += L")\\g{";
        AppendDecimal(out_, number);
        out_ += L"})";
    }

    // An escape that stands for one unit, at pos_ (the backslash). ECMAScript reads any other
    // escaped unit as itself.
    bool ReadCharacterEscape(bool inClass, std::uint32_t& unit) {
        const wchar_t e = in_[pos_ + 1];
        switch (e) {
            case L'f':
                unit = 0x0C;
                break;
            case L'n':
                unit = 0x0A;
                break;
            case L'r':
                unit = 0x0D;
                break;
            case L't':
                unit = 0x09;
                break;
            case L'v':
                unit = 0x0B;
                break;
            case L'c': {
                const wchar_t letter = At(pos_ + 2);
                const bool control =
                    Has(pos_ + 2) && (IsAsciiLetter(letter) || (inClass && (IsDecimalDigit(letter) || letter == L'_')));
                if (!control) {
                    // Not a control escape: the backslash stands for itself, "c" follows.
                    unit = L'\\';
                    pos_ += 1;
                    return true;
                }
                unit = static_cast<std::uint32_t>(letter) % 32;
                pos_ += 3;
                return true;
            }
            case L'x':
                if (ReadHex(pos_ + 2, 2, unit)) {
                    pos_ += 4;
                    return true;
                }
                unit = L'x';
                break;
            case L'u':
                if (ReadHex(pos_ + 2, 4, unit)) {
                    pos_ += 6;
                    return true;
                }
                unit = L'u';
                break;
            case L'0':
                if (IsDecimalDigit(At(pos_ + 2))) return false;
                unit = 0;
                break;
            default:
                if (IsDecimalDigit(e)) return false;
                unit = static_cast<std::uint32_t>(e);
                break;
        }
        pos_ += 2;
        return true;
    }

    bool ReadHex(std::size_t from, int count, std::uint32_t& unit) const {
        std::uint32_t result = 0;
        for (int k = 0; k < count; ++k) {
            const int digit = Has(from + k) ? HexDigitValue(in_[from + k]) : -1;
            if (digit < 0) return false;
            result = result * 16 + static_cast<std::uint32_t>(digit);
        }
        unit = result;
        return true;
    }

    // At "[:", "[." or "[=" inside a class: the position after the matching ":]", ".]" or "=]";
    // 0 when there is none or the bracket is a plain unit.
    std::size_t BracketEnd(std::size_t open) const {
        const wchar_t kind = At(open + 1);
        if (At(open) != L'[' || (kind != L':' && kind != L'.' && kind != L'=')) return 0;
        const std::size_t last = lastBracketClose_[BracketKind(kind)];
        if (last == NoPosition || last < open + 2) return 0;
        for (std::size_t i = open + 2; i + 1 < in_.size(); ++i) {
            if (in_[i] == kind && in_[i + 1] == L']') return i + 2;
        }
        return 0;
    }

    // The bracket expressions std::regex adds to ECMAScript's classes: [:alpha:] names a class,
    // [=a=] the units that fold to a, [.a.] or [.hyphen.] one unit.
    bool ReadBracketAtom(ClassAtom& atom) {
        const wchar_t kind = in_[pos_ + 1];
        const std::size_t end = BracketEnd(pos_);
        if (end == 0) return false;
        const std::wstring_view name = in_.substr(pos_ + 2, end - pos_ - 4);
        if (name.empty()) return false;
        const EcmaTraits traits;
        if (kind == L'.') {
            const std::wstring unit = traits.lookup_collatename(name.data(), name.data() + name.size());
            if (unit.size() != 1) return false;
            atom.unit = static_cast<std::uint32_t>(unit.front());
        } else if (kind == L'=') {
            if (name.size() != 1) return false;
            atom.isSet = true;
            atom.setText.assign(in_.substr(pos_, end - pos_));
        } else {
            if (!IsPosixClassName(name)) return false;
            atom.isSet = true;
            atom.setText.assign(in_.substr(pos_, end - pos_));
        }
        pos_ = end;
        return true;
    }

    bool ReadClassAtom(ClassAtom& atom) {
        const wchar_t c = in_[pos_];
        if (c == L'[' && BracketEnd(pos_) != 0) return ReadBracketAtom(atom);
        if (c == L'[' && (At(pos_ + 1) == L':' || At(pos_ + 1) == L'.' || At(pos_ + 1) == L'=')) return false;
        if (c != L'\\') {
            atom.unit = static_cast<std::uint32_t>(c);
            ++pos_;
            return true;
        }
        if (!Has(pos_ + 1)) return false;
        const wchar_t e = in_[pos_ + 1];
        if (IsClassEscapeLetter(e)) {
            atom.isSet = true;
            atom.setText = L"\\";
            atom.setText += e;
            pos_ += 2;
            return true;
        }
        if (e == L'b') {
            atom.unit = 0x08;
            pos_ += 2;
            return true;
        }
        return ReadCharacterEscape(true, atom.unit);
    }

    bool TranslateClass() {
        ++pos_;
        bool negated = false;
        if (Has(pos_) && in_[pos_] == L'^') {
            negated = true;
            ++pos_;
        }
        std::wstring body;
        std::wstring negatedSets;  // the letters of \D, \S and \W in the class
        for (;;) {
            if (!Has(pos_)) return false;
            if (in_[pos_] == L']') {
                ++pos_;
                break;
            }
            ClassAtom first;
            if (!ReadClassAtom(first)) return false;
            if (Has(pos_ + 1) && in_[pos_] == L'-' && in_[pos_ + 1] != L']') {
                ++pos_;
                ClassAtom last;
                if (!ReadClassAtom(last)) return false;
                if (first.isSet || last.isSet || first.unit > last.unit) return false;
                AppendRange(body, first.unit, last.unit);
            } else if (IsNegatedSet(first)) {
                if (negatedSets.find(first.setText[1]) == std::wstring::npos) negatedSets += first.setText[1];
            } else {
                AppendAtom(body, first);
            }
        }
        body += UnionOfNegatedSets(negatedSets);
        if (body.empty()) {
            out_ += negated ? AnyUnit : NoUnit;
            return true;
        }
        out_ += negated ? L"[^" : L"[";
        out_ += body;
        out_ += L']';
        return true;
    }

    static bool IsNegatedSet(const ClassAtom& atom) {
        return atom.isSet && (atom.setText == L"\\D" || atom.setText == L"\\S" || atom.setText == L"\\W");
    }

    // Boost matches a class's negated sets as one: a unit outside all of them, where ECMAScript
    // takes a unit outside any of them. Since \d lies within \w, and \s apart from both, the
    // union of two or more is \D (for \D and \W) or every unit.
    static std::wstring_view UnionOfNegatedSets(const std::wstring& letters) {
        if (letters.empty()) return {};
        if (letters.size() == 1) return letters == L"D" ? L"\\D" : letters == L"S" ? L"\\S" : L"\\W";
        if (letters.size() == 2 && letters.find(L'S') == std::wstring::npos) return L"\\D";
        return L"\\s\\S";
    }

    static void AppendAtom(std::wstring& body, const ClassAtom& atom) {
        if (atom.isSet) {
            body += atom.setText;
        } else {
            AppendUnit(body, atom.unit);
        }
    }

    static void AppendRange(std::wstring& body, std::uint32_t first, std::uint32_t last) {
        std::uint32_t segmentStart = 0;
        for (const std::uint32_t segmentEnd : FoldSegmentEnds) {
            const std::uint32_t from = first > segmentStart ? first : segmentStart;
            const std::uint32_t to = last < segmentEnd ? last : segmentEnd;
            if (from <= to) {
                AppendUnit(body, from);
                if (to != from) {
                    body += L'-';
                    AppendUnit(body, to);
                }
            }
            if (segmentEnd == 0xFFFFFFFFu) break;
            segmentStart = segmentEnd + 1;
        }
    }

    static constexpr std::size_t NoPosition = static_cast<std::size_t>(-1);

    std::wstring_view in_;
    std::size_t pos_ = 0;
    std::wstring out_;
    std::size_t lastOneUnitAtom_ = NoPosition;  // where in out_ the atom just translated begins
    unsigned groups_ = 0;
    unsigned groupsOpened_ = 0;  // the capturing groups opened so far
    GroupNumbers names_;
    bool namesValid_ = true;
    std::size_t lastBracketClose_[3] = {NoPosition, NoPosition, NoPosition};
    std::vector<Group> groupStack_;  // the pattern itself first, then each open group
};

}  // namespace

std::optional<TranslatedPattern> TranslateEcmaPattern(std::wstring_view pattern) {
    return PatternTranslator(pattern).Run();
}

std::optional<EcmaRegex> CompileEcmaRegex(std::wstring_view pattern, bool ignoreCase, std::wstring* refusal,
                                          GroupNumbers* namedGroups) {
    std::optional<TranslatedPattern> translated = TranslateEcmaPattern(pattern);
    if (!translated) {
        if (refusal != nullptr) *refusal = kEcmaRefusal;
        return std::nullopt;
    }
    boost::regex_constants::syntax_option_type syntax =
        boost::regex_constants::ECMAScript | boost::regex_constants::no_mod_m | boost::regex_constants::no_mod_s;
    if (ignoreCase) syntax |= boost::regex_constants::icase;
    const std::wstring& text = translated->text;
    try {
        EcmaRegex regex(text.data(), text.data() + text.size(), syntax);
        if (namedGroups != nullptr) *namedGroups = std::move(translated->namedGroups);
        return regex;
    } catch (const std::runtime_error& error) {
        // boost::regex_error: the pattern is malformed. Its message is ASCII.
        if (refusal != nullptr) {
            const std::string_view message = error.what();
            refusal->assign(message.begin(), message.end());
        }
        return std::nullopt;
    }
}

}  // namespace linemender
