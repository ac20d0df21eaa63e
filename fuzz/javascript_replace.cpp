// The find-and-replace engine against JavaScript itself. The input picks a rule and a text from a
// small grammar, so that nearly every pattern is valid and fast in both engines; one node process,
// started once, answers each with String.prototype.replace (tests/support/javascript-replace.js).
// Property: the engine gives JavaScript's text, or both refuse the pattern. Node ending, or
// giving no answer in time, is a finding too.
//
// The grammar leaves out what the engine departs from on purpose (JavaScriptDifferential_test.cpp
// names each departure): a letter beyond ASCII where case is ignored and a pattern could fold it
// (in the pattern, or in the text with a back reference); std::regex's [:name:] inside classes
// ("[" is always escaped there); legacy octal escapes (references name groups already opened);
// ranges bounded by a class escape; lookbehinds of no fixed length (only a few single units);
// captures inside lookarounds (groups there do not capture);
// repeated groups that hold captures or can match the empty text (a repeated group is a few
// single units, captured as a whole); Boost's own syntax; and the 30-second budget (no repetition
// inside a repetition, at most four of them, on short texts). A valid rule that fails is the
// complexity limit, which a repeated alternation can still reach: it passes.
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/FuzzSupport.h"
#include "support/JavaScriptReplace.h"
#include "text/CompiledRule.h"

namespace {

using namespace linemender;

constexpr std::chrono::seconds kAnswerTimeout{10};
constexpr int kMostRepetitions = 4;

// Units for patterns, texts and replacements; the first ones are ASCII.
const std::vector<std::wstring> kAsciiUnits = {L"a", L"b", L"c", L"A", L"B", L"_", L"0", L"1", L"-", L" ", L",", L"="};
const std::vector<std::wstring> kOtherUnits = {L"\xE9",   L"\xC9",   L"\xA0", L"\x2028", L"\x3000", L"\xFEFF",
                                               L"\xD83D", L"\xDE00", L"\x85", L"\x212A", L"\x17F"};
const std::vector<std::wstring> kTextOnlyUnits = {L"\n", L"\r", L"\r\n", L"\t", L"\xD83D\xDE00",       L"(", L"[",
                                                  L"$",  L"\\", L".",    L"*",  std::wstring(L"\0", 1)};

class RuleMaker {
public:
    explicit RuleMaker(fuzz::Input& input) : input_(input) {}

    // A replace rule with the options of its row.
    std::pair<ReplaceRule, std::int32_t> Make() {
        const bool literal = input_.Number<int>(0, 7) == 0;
        const std::int32_t options = (literal ? 0 : RuleOption::UseRegex) | Option(RuleOption::MatchCase) |
                                     Option(RuleOption::WholeWord) | Option(RuleOption::FirstOnly) |
                                     Option(RuleOption::ExpandReplacement);
        ascii_ = (options & RuleOption::MatchCase) == 0;
        ReplaceRule rule;
        rule.FindPattern = literal ? Units(4, true) : Alternatives(0);
        rule.ReplacePattern = Replacement();
        return {std::move(rule), options};
    }

    // A text for the rule; ASCII where case is ignored and a reference could fold what it took.
    std::wstring Text() {
        const bool asciiOnly = ascii_ && references_;
        std::wstring text;
        for (int n = input_.Number<int>(0, 32); n > 0; --n) text += Unit(asciiOnly, true);
        return text;
    }

private:
    std::int32_t Option(std::int32_t bit) { return input_.Flag() ? bit : 0; }

    std::wstring Unit(bool asciiOnly, bool textUnits) {
        const int which = input_.Number<int>(0, 9);
        if (which < 6 || asciiOnly) return input_.Word(kAsciiUnits);
        if (which < 8 || !textUnits) return input_.Word(kOtherUnits);
        return input_.Word(kTextOnlyUnits);
    }

    std::wstring Units(int most, bool textUnits) {
        std::wstring units;
        for (int n = input_.Number<int>(1, most); n > 0; --n) units += Unit(ascii_, textUnits);
        return units;
    }

    std::wstring Alternatives(int depth) {
        std::wstring pattern = Sequence(depth);
        for (int n = input_.Number<int>(0, 2); n > 0; --n) pattern += L"|" + Sequence(depth);
        return pattern;
    }

    std::wstring Sequence(int depth) {
        std::wstring sequence;
        for (int n = input_.Number<int>(0, 5); n > 0; --n) sequence += Term(depth);
        return sequence;
    }

    std::wstring Term(int depth) {
        switch (input_.Number<int>(0, 9)) {
            case 0:
                return input_.Word({L"^", L"$", L"\\b", L"\\B"});
            case 1:
                return depth < 2 ? Group(depth) : SingleUnit();
            case 2:
                return depth < 2 ? Lookaround(depth) : SingleUnit();
            case 3:
                return Reference();
            case 4:
                return Repeated(RepeatedGroup());
            default:
                return Repeated(SingleUnit());
        }
    }

    // One unit of the text: a unit, an escape, a class or the dot.
    std::wstring SingleUnit() {
        switch (input_.Number<int>(0, 6)) {
            case 0:
                return L".";
            case 1:
                return input_.Word({L"\\s", L"\\S", L"\\d", L"\\D", L"\\w", L"\\W"});
            case 2:
                return Escape();
            case 3:
                return Class();
            default:
                return Unit(ascii_, false);
        }
    }

    std::wstring Escape() {
        if (!ascii_ && input_.Flag())
            return input_.Word({L"\\u00e9", L"\\u00C9", L"\\xA0", L"\\u2028", L"\\ud83d", L"\\ude00"});
        return input_.Word({L"\\n", L"\\r", L"\\t", L"\\x41", L"\\u0062", L"\\cJ", L"\\.", L"\\*", L"\\(", L"\\[",
                            L"\\-", L"\\$", L"\\\\", L"\\/", L"\\x00", L"\\,", L"\\k"});
    }

    std::wstring Class() {
        std::wstring members;
        for (int n = input_.Number<int>(0, 4); n > 0; --n) {
            switch (input_.Number<int>(0, 4)) {
                case 0:
                    members += input_.Word({L"a-c", L"A-Z", L"0-9", L"!-/"});
                    break;
                case 1:
                    members += ascii_ ? L"a-z" : input_.Word({L"\\u00c0-\\u00ff", L"\\ud800-\\udbff"});
                    break;
                case 2:
                    members += input_.Word({L"\\s", L"\\S", L"\\d", L"\\D", L"\\w", L"\\W", L"\\b"});
                    break;
                case 3:
                    members += input_.Word({L"\\]", L"\\[", L"\\\\", L"\\-", L"\\^", L".", L"$", L"("});
                    break;
                default: {
                    // A "-" of its own could make a range with a class escape at one end.
                    const std::wstring unit = Unit(ascii_, false);
                    members += unit == L"-" ? L"\\-" : unit;
                    break;
                }
            }
        }
        if (input_.Flag()) members += L"-";
        return (input_.Flag() ? L"[^" : L"[") + members + L"]";
    }

    // A group repeated as a whole: single units in each alternative, so no iteration is empty and
    // none holds a capture of its own. A second alternative begins with a unit the first cannot
    // begin with, so that the ways through a repeat do not multiply (JavaScript would backtrack
    // through them for ever).
    std::wstring RepeatedGroup() {
        std::wstring body;
        for (int n = input_.Number<int>(1, 3); n > 0; --n) body += SingleUnit();
        if (input_.Flag()) {
            const std::wstring first = input_.Word({L"a", L"b", L"c"});
            body = first + body + L"|" + (first == L"c" ? L"b" : L"c");
            for (int n = input_.Number<int>(0, 2); n > 0; --n) body += SingleUnit();
        }
        if (input_.Flag()) return L"(?:" + body + L")";
        ++groups_;
        return L"(" + body + L")";
    }

    std::wstring Repeated(const std::wstring& atom) {
        if (repetitions_ == kMostRepetitions || input_.Number<int>(0, 2) != 0) return atom;
        ++repetitions_;
        const std::wstring quantifier = input_.Word({L"*", L"+", L"?", L"{2}", L"{1,}", L"{0,2}", L"{1,3}"});
        return atom + quantifier + (input_.Flag() ? L"?" : L"");
    }

    std::wstring Group(int depth) {
        std::wstring open = L"(?:";
        switch (lookarounds_ > 0 ? 2 : input_.Number<int>(0, 2)) {
            case 0:
                ++groups_;
                open = L"(";
                break;
            case 1:
                ++groups_;
                open = L"(?<g" + std::to_wstring(names_.size() + 1) + L">";
                names_.push_back(groups_);
                break;
            default:
                break;
        }
        return open + Alternatives(depth + 1) + L")";
    }

    std::wstring Lookaround(int depth) {
        if (input_.Flag()) {
            const std::wstring open = input_.Word({L"(?=", L"(?!"});
            ++lookarounds_;
            const std::wstring body = Alternatives(depth + 1);
            --lookarounds_;
            return open + body + L")";
        }
        std::wstring body;
        for (int n = input_.Number<int>(1, 3); n > 0; --n) body += SingleUnit();
        return input_.Word({L"(?<=", L"(?<!"}) + body + L")";
    }

    // A reference to a group already opened (its number, or its name).
    std::wstring Reference() {
        if (groups_ == 0) return SingleUnit();
        references_ = true;
        if (!names_.empty() && input_.Flag()) {
            return L"\\k<g" + std::to_wstring(input_.Number<std::size_t>(1, names_.size())) + L">";
        }
        // Grouped, so that no digit after it joins the number.
        return L"(?:\\" + std::to_wstring(input_.Number<unsigned>(1, groups_)) + L")";
    }

    std::wstring Replacement() {
        std::wstring replacement;
        for (int n = input_.Number<int>(0, 4); n > 0; --n) {
            if (input_.Flag()) {
                replacement += Unit(false, true);
            } else {
                replacement += input_.Word({L"$&", L"$`", L"$'", L"$$", L"$1", L"$2", L"$3", L"$0", L"$10", L"$01",
                                            L"$<g1>", L"$<g2>", L"$<", L"$", L"\\n"});
            }
        }
        return replacement;
    }

    fuzz::Input& input_;
    bool ascii_ = false;       // case is ignored: the pattern keeps to ASCII
    bool references_ = false;  // the pattern holds a back reference
    unsigned groups_ = 0;
    std::vector<unsigned> names_;  // numbers of the groups named g1, g2, ...
    int repetitions_ = 0;
    int lookarounds_ = 0;  // lookarounds open: no group inside captures
};

std::string Described(const ReplaceRule& rule, std::int32_t options, const std::wstring& text) {
    return "find " + fuzz::Shown(rule.FindPattern) + " replace " + fuzz::Shown(rule.ReplacePattern) + " options " +
           std::to_string(options) + " text " + fuzz::Shown(text);
}

std::string ShownResult(const std::optional<std::wstring>& result, const std::string& refusal) {
    return result ? fuzz::Shown(*result) : "(refused: " + refusal + ")";
}

testing::JavaScriptOracle& Oracle() {
    static testing::JavaScriptOracle oracle;
    return oracle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    RuleMaker maker(input);
    const auto [rule, options] = maker.Make();
    const std::wstring text = maker.Text();

    std::string why;
    const std::optional<testing::JavaScriptAnswer> javaScript =
        Oracle().Ask(testing::RequestFor(rule, options, text), kAnswerTimeout, why);
    if (!javaScript) {
        fuzz::Finding("node, the oracle, answers every request", why + "\n" + Described(rule, options, text));
    }

    const std::shared_ptr<const CompiledRule> compiled = CompileRule(rule, options);
    std::wstring ours = text;
    const bool applied = compiled->Apply(ours).Applied;
    // The complexity limit: a valid rule whose match grows too complex fails where JavaScript goes
    // on backtracking ((?:.|.)+ has two ways through each unit).
    if (!applied && compiled->Valid) return 0;
    const std::optional<std::wstring> result = applied ? std::optional<std::wstring>(ours) : std::nullopt;
    if (result != javaScript->result) {
        fuzz::Finding("the engine gives what JavaScript's replace gives",
                      Described(rule, options, text) + "\n JavaScript " +
                          ShownResult(javaScript->result, javaScript->refusal) + "\n engine     " +
                          ShownResult(result, compiled->Valid ? "the rule failed" : "malformed"));
    }
    return 0;
}
