// The engine against JavaScript itself. A generated table of rules and texts runs through node's
// String.prototype.replace (tests/support/javascript-replace.js, flag g, and i where the pattern's
// letters are ASCII) and through what the driver applies (CompileRule, then Apply); every row must
// give the same text, or be refused by both. Where the engine departs from JavaScript on purpose,
// a row of its own names the departure and holds what the engine gives.
//
// Not run: the 30-second budget. A rule that works on one file longer than that fails (4159) where
// JavaScript would go on; such a rule takes half a minute to show it, so the table names the
// departure only (CompiledRule_test.cpp checks the budget with a small one).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/JavaScriptReplace.h"
#include "support/MakeRules.h"
#include "text/CompiledRule.h"

namespace linemender {
namespace {

using namespace RuleOption;
using testing::JavaScriptAnswer;
using testing::JavaScriptRequest;

struct Sample {
    const char* name;
    std::wstring text;
};

const Sample Patterns[] = {
    // Anchors: ^ and $ only at the ends of the text.
    {"CaretLetter", L"^\\w"},
    {"LetterDollar", L"\\w$"},
    {"Caret", L"^"},
    {"Dollar", L"$"},
    {"CaretDollar", L"^$"},
    {"FirstOrLastWord", L"^\\w+|\\w+$"},
    // Dot: any unit but \n, \r, U+2028 and U+2029.
    {"Dot", L"."},
    {"DotPlus", L".+"},
    {"DotStar", L".*"},
    {"DotBetween", L"a.b"},
    {"AnyUnit", L"[^]"},
    {"AnyUnits", L"[^]+"},
    {"NoUnit", L"a[]"},
    // Line ends.
    {"EachLineEnd", L"\\r\\n|\\n|\\r"},
    {"OptionalCarriageReturn", L"\\r?\\n"},
    {"LastLineEnd", L"(?:\\r?\\n)?$"},
    {"LineTerminatorClass", L"[\\n\\r\\u2028\\u2029]"},
    // White space, beyond ASCII too.
    {"Space", L"\\s"},
    {"Spaces", L"\\s+"},
    {"NotSpaces", L"\\S+"},
    {"SpaceInClass", L"[\\s]"},
    {"NotSpaceInNegatedClass", L"[^\\s]"},
    {"NotSpaceOrDigit", L"[\\S\\d]"},
    {"SpaceOrNot", L"[\\s\\S]"},
    {"NegatedNotSpace", L"[^\\S]"},
    {"TrailingSpace", L"\\s*$"},
    {"Trim", L"^\\s+|\\s+$"},
    {"BeforeSpace", L"\\S(?=\\s)"},
    {"DigitsAndSpaces", L"[\\d\\s]+"},
    {"NeitherDigitNorSpace", L"[^\\d\\s]+"},
    {"NotWordOrNotDigit", L"[\\W\\D]"},
    {"NeitherNotWordNorNotDigit", L"[^\\W\\D]+"},
    {"NotSpaceOrNotDigit", L"[\\S\\D]+"},
    {"AllThreeNegated", L"[^\\S\\D\\W]"},
    // Classes and escapes.
    {"Range", L"[a-c]+"},
    {"NegatedRange", L"[^a-c]+"},
    {"Digits", L"\\d+"},
    {"NotDigit", L"\\D"},
    {"Word", L"\\w+"},
    {"NotWord", L"\\W"},
    {"WordDotHyphen", L"[\\w.-]+"},
    {"Brackets", L"[\\]\\[]"},
    {"HyphenInside", L"[a\\-z]"},
    {"Backspace", L"[\\b]"},
    {"HexRange", L"[\\x41-\\x5a]+"},
    {"LatinRange", L"[\\u00c0-\\u00ff]+"},
    {"HighSurrogates", L"[\\ud800-\\udbff]"},
    {"LowSurrogate", L"\\ude00"},
    {"SurrogatePair", L"\\ud83d\\ude00"},
    {"HexEscape", L"\\x41|\\x62"},
    {"UnicodeEscape", L"\\u00e9|\\u0062"},
    {"ControlEscapes", L"\\cJ|\\t|\\v|\\f"},
    {"NulEscape", L"\\0"},
    {"IdentityEscapes", L"\\/|\\-|\\,|\\=|\\!"},
    {"SyntaxEscapes", L"\\^|\\$|\\\\|\\.|\\*|\\+|\\?|\\(|\\)|\\[|\\]|\\{|\\}|\\|"},
    {"LoneBrackets", L"]|}"},
    // Quantifiers, greedy and lazy.
    {"Star", L"a*"},
    {"Plus", L"a+"},
    {"Optional", L"a?"},
    {"LazyStar", L"a*?"},
    {"LazyPlus", L"a+?"},
    {"LazyOptional", L"a??"},
    {"Exactly", L"a{2}"},
    {"AtLeast", L"\\d{2,}"},
    {"LazyBounded", L"\\d{1,2}?"},
    {"TwoToThree", L"\\d{2,3}"},
    {"LazyBoundedThenBoundary", L"\\w{0,2}?\\b"},
    {"LazyBoundedThenLookahead", L"[^,]{1,3}?(?=,|$)"},
    {"LazyBoundedThenLookbehind", L".{0,2}?(?<=a)"},
    {"GroupRepeated", L"(?:ab)+"},
    {"ClassRepeated", L"[ab]{2,3}"},
    {"StarOfOther", L"x*"},
    // Empty matches.
    {"Empty", L""},
    {"EmptyGroup", L"(?:)"},
    {"WordBoundary", L"\\b"},
    {"NotWordBoundary", L"\\B"},
    {"Lookahead", L"(?=a)"},
    {"NegativeLookahead", L"(?!a)"},
    {"EmptyLookahead", L"(?=)"},
    {"EmptyNegativeLookaheadOrLetter", L"(?!)|a"},
    {"Lookbehind", L"(?<=a)"},
    {"NegativeLookbehind", L"(?<!a)"},
    {"EmptyAlternativeLast", L"a|"},
    {"EmptyAlternativeFirst", L"|a"},
    {"StarOrLetter", L"x*|a"},
    {"NotBoundaryThenLazy", L"\\Ba??"},
    {"LookaheadOrCaret", L"(?=b)|^b"},
    // Alternation.
    {"ShorterFirst", L"a|ab"},
    {"LongerFirst", L"ab|a"},
    {"Words", L"foo|bar"},
    {"GroupedAlternation", L"(?:foo|bar)b?"},
    // Groups and references.
    {"GroupAndOptional", L"(a)(b)?"},
    {"TwoLetters", L"(\\w)(\\w)"},
    {"EitherGroup", L"(a)|(b)"},
    {"NestedGroups", L"((a)b)"},
    {"DeepGroups", L"(a(b(c)?)?)"},
    {"GroupInNonCapturing", L"(?:(a)b)"},
    {"Numbers", L"(\\d+)-(\\d+)"},
    {"TwelveGroups", L"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)"},
    {"Doubled", L"(\\w)\\1"},
    {"ReferenceToGroupThatTookNoPart", L"(a)|b\\1"},
    {"ForwardReference", L"\\1(a)"},
    {"ReferenceInsideItsGroup", L"(a\\1)"},
    {"ReferenceInsideItsGroupAfterAnEarlierTry", L"(a|ab\\1)c"},
    {"ReferenceInsideItsGroupRepeated", L"(a\\1b?)\\1"},
    {"LastIterationGroup", L"(ab|c)+"},
    {"NamedDoubled", L"(?<n>\\w)\\k<n>"},
    {"NamedReferenceToGroupThatTookNoPart", L"(?<a>a)|b\\k<a>"},
    {"ForwardNamedReference", L"\\k<a>(?<a>a)"},
    {"NamedWord", L"(?<word>\\w+)"},
    {"NamedEither", L"(?<a>a)|(?<n>b)"},
    // Lookaround.
    {"WordBeforeComma", L"\\w+(?=,)"},
    {"NotBeforeB", L"a(?!b)"},
    {"AfterA", L"(?<=a)b"},
    {"NotAfterA", L"(?<!a)b"},
    {"AfterTwo", L"(?<=ab)\\w"},
    {"AfterVowel", L"(?<=[aeiou])\\w"},
    {"AfterDigits", L"(?<=\\d{2})\\d"},
    {"AfterBoundary", L"(?<=\\b)\\w"},
    {"LookaheadCapture", L"(?=(a+))a*b\\1"},
    {"LookbehindCapture", L"(?<=(a))b"},
    {"NegativeLookaheadCapture", L"(?!(a))\\w"},
    // Case.
    {"Capitals", L"AB"},
    {"CapitalRange", L"[A-Z]+"},
    {"SmallRange", L"[a-z]+"},
    {"RangeAcrossCases", L"[A-z]+"},
    {"RangeFromDigitsToCapitals", L"[0-Z]+"},
};

const Sample Texts[] = {
    {"Empty", L""},
    {"Letters", L"abc aab ba"},
    {"Words", L"foo,bar baz_1 foobar Foo"},
    {"Cases", L"aAbB AB ab Ab"},
    {"LineEnds", L"a\r\nb\nc\rd\r\n"},
    {"Spaces", L" a\tb\vc\fd\xA0"
               L"e\x1680"
               L"f\x2000\x200A"
               L"g\x2028h\x2029i\x202F\x205F\x3000j\xFEFF"
               L"k\x85l\x200B "},
    {"Surrogates", L"\xD83D\xDE00"
                   L"a\xD83D\xDE01\xDE00"
                   L"b\xD83D"},
    {"Accented", L"caf\xE9 \xC9T\xC9 \xE0\xFF\xC0 e\x301"},
    {"Digits", L"1 12 123-4567 0x1F"},
    {"Syntax", L"a+b*(c)[d]{2}|^$\\./-,=!"},
    {"Nul", std::wstring(L"a\0b\0\0c", 7)},
    {"KeyValues", L"port=80\r\nhost = db01;port=8080\n"},
    {"Controls", L"\x01\b\t\n\v\f\r\x1F\x7F"},
    {"Alphabet", L"abcdefghijklmn ABCDEFGHIJKL"},
};

const Sample Replacements[] = {
    {"Match", L"<$&>"},
    {"Groups", L"[$1|$2]"},
    {"Around", L"{$`|$'}"},
    {"Dollars", L"$$-$-$0-$00-$01-$10-$3-$<a>-$<-\\n"},
    {"Named", L"[$<a>|$<word>|$<n>|$<none>]"},
    {"ManyGroups", L"[$12|$11|$10|$9|$99|$010|$13]"},
    {"Nothing", L""},
};

// Literal rules: the find text taken as it is.
const Sample Literals[] = {
    {"Letter", L"a"},      {"Pair", L"ab"},
    {"Word", L"foo"},      {"CapitalWord", L"Foo"},
    {"Syntax", L"a+b*"},   {"Dollar", L"$\\."},
    {"LineEnd", L"\r\n"},  {"Space", L"\xA0"},
    {"Accented", L"\xE9"}, {"LowSurrogate", L"\xDE00"},
    {"Nothing", L""},      {"Nul", std::wstring(L"\0", 1)},
};

struct Row {
    std::string name;
    UpdateRule rule;
    std::wstring text;
};

UpdateRule Rule(const std::wstring& find, const std::wstring& replace, std::int32_t options) {
    return testing::MakeReplaceRule(find, replace, options);
}

std::shared_ptr<const CompiledRule> Compile(const UpdateRule& rule) {
    return CompileRule(std::get<ReplaceRule>(rule.Kind), rule.Options);
}

JavaScriptRequest RequestFor(const UpdateRule& rule, const std::wstring& text) {
    return testing::RequestFor(std::get<ReplaceRule>(rule.Kind), rule.Options, text);
}

bool IsAscii(const std::wstring& text) {
    for (const wchar_t c : text) {
        if (static_cast<std::uint32_t>(c) >= 0x80) return false;
    }
    return true;
}

// The value of count hex digits at from, or -1.
long HexAt(const std::wstring& text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) return -1;
    long value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const std::size_t digit =
            std::wstring_view(L"0123456789abcdef").find(static_cast<wchar_t>(std::tolower(text[i])));
        if (digit == std::wstring_view::npos) return -1;
        value = value * 16 + static_cast<long>(digit);
    }
    return value;
}

// Whether the pattern names a unit beyond ASCII by an escape (\xHH or \uHHHH).
bool EscapesBeyondAscii(const std::wstring& pattern) {
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != L'\\') continue;
        if (pattern[i + 1] == L'x' && HexAt(pattern, i + 2, 2) >= 0x80) return true;
        if (pattern[i + 1] == L'u' && HexAt(pattern, i + 2, 4) >= 0x80) return true;
        ++i;  // the escaped unit is not a backslash of its own
    }
    return false;
}

bool HasBackReference(const std::wstring& pattern) {
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != L'\\') continue;
        if ((pattern[i + 1] >= L'1' && pattern[i + 1] <= L'9') || pattern[i + 1] == L'k') return true;
        ++i;
    }
    return false;
}

// Ignoring case folds ASCII letters only, where JavaScript folds every letter: the rule may
// ignore case where neither pattern nor text gives it a letter beyond ASCII to fold (a reference
// compares what its group took, from the text).
bool CaseFoldingAgrees(const std::wstring& pattern, const std::wstring& text) {
    return IsAscii(pattern) && !EscapesBeyondAscii(pattern) && (IsAscii(text) || !HasBackReference(pattern));
}

// Each rule with MatchCase, and without it where case folding agrees.
void AddBothCases(std::vector<Row>& rows, const std::string& name, const UpdateRule& rule, const std::wstring& text,
                  const std::wstring& pattern) {
    UpdateRule matchCase = rule;
    matchCase.Options |= MatchCase;
    rows.push_back({name + "/case", matchCase, text});
    if (!CaseFoldingAgrees(pattern, text)) return;
    UpdateRule ignoreCase = rule;
    ignoreCase.Options &= ~MatchCase;
    rows.push_back({name + "/nocase", ignoreCase, text});
}

std::vector<Row> GeneratedRows() {
    std::vector<Row> rows;
    for (const Sample& pattern : Patterns) {
        for (const Sample& text : Texts) {
            const std::string at = std::string(pattern.name) + "/" + text.name;
            for (const Sample& replacement : Replacements) {
                const UpdateRule rule = Rule(pattern.text, replacement.text, UseRegex | ExpandReplacement);
                AddBothCases(rows, at + "/" + replacement.name, rule, text.text, pattern.text);
            }
            for (const auto& [option, optionName] :
                 {std::pair{FirstOnly, "FirstOnly"}, std::pair{WholeWord, "WholeWord"}}) {
                const UpdateRule rule = Rule(pattern.text, L"<$&>", UseRegex | ExpandReplacement | option);
                AddBothCases(rows, at + "/" + optionName, rule, text.text, pattern.text);
            }
        }
    }
    for (const Sample& literal : Literals) {
        for (const Sample& text : Texts) {
            const std::string at = std::string("Literal.") + literal.name + "/" + text.name;
            for (const auto& [options, optionsName] :
                 {std::pair{0, "Plain"}, std::pair{WholeWord, "WholeWord"}, std::pair{FirstOnly, "FirstOnly"},
                  std::pair{ExpandReplacement, "Expanded"}}) {
                const UpdateRule rule = Rule(literal.text, L"<$&|$1$$>", options);
                AddBothCases(rows, at + "/" + optionsName, rule, text.text, literal.text);
            }
        }
    }
    return rows;
}

// A departure from JavaScript kept on purpose: the engine's result for the row (nullopt: the rule
// fails), which JavaScript does not give.
struct Departure {
    const char* departure;
    const char* name;
    std::wstring pattern;
    std::int32_t options;  // UseRegex and ExpandReplacement are added
    std::wstring text;
    std::wstring replacement;
    std::optional<std::wstring> ours;
    bool askJavaScript = true;  // false where JavaScript would take too long to answer
};

const Departure Departures[] = {
    // ASCII-only case folding: É and é are different letters to a rule that ignores case.
    {"AsciiCaseFolding", "AccentedLetter", L"\xE9", 0, L"\xC9", L"<$&>", L"\xC9"},
    {"AsciiCaseFolding", "AccentedRange", L"[\xE0-\xFF]", 0, L"\xC9", L"<$&>", L"\xC9"},
    {"AsciiCaseFolding", "NegatedAccentedLetter", L"[^\xE9]", 0, L"\xC9", L"<$&>", L"<\xC9>"},
    {"AsciiCaseFolding", "ReferenceToAccentedLetter", L"(.)\\1", 0, L"\xE9\xC9", L"<$&>", L"\xE9\xC9"},
    {"AsciiCaseFolding", "EscapedAccentedLetter", L"\\u00e9", 0, L"\xC9", L"<$&>", L"\xC9"},
    // The complexity limit: a match that grows too complex fails the rule where JavaScript goes on
    // (here for longer than a test may wait).
    {"ComplexityLimit", "NestedAlternationOnALongRun", L"(a|aa)*c", MatchCase, L"b" + std::wstring(300, L'a') + L"bc", L"x",
     std::nullopt, false},
    // std::regex's bracket expressions inside classes, which JavaScript reads as plain units.
    {"PosixBracketExpressions", "ClassName", L"[[:alpha:]]+", MatchCase, L"ab:[]", L"<$&>", L"<ab>:[]"},
    {"PosixBracketExpressions", "EquivalenceClass", L"[[=a=]]", MatchCase, L"a=", L"<$&>", L"<a>="},
    {"PosixBracketExpressions", "CollatingElement", L"[[.hyphen.]]", MatchCase, L"-h", L"<$&>", L"<->h"},
    {"PosixBracketExpressions", "UnclosedClassName", L"[[:alpha]", MatchCase, L"a", L"<$&>", std::nullopt},
    // JavaScript's legacy octal and digit escapes, which it reads where no group has that number:
    // refused, as a reference to a missing group.
    {"LegacyOctalEscapes", "OneWithoutGroups", L"\\1", MatchCase, L"\x01", L"<$&>", std::nullopt},
    {"LegacyOctalEscapes", "EightWithoutGroups", L"\\8", MatchCase, L"8", L"<$&>", std::nullopt},
    {"LegacyOctalEscapes", "PastTheLastGroup", L"(a)\\2", MatchCase, L"a\x02", L"<$&>", std::nullopt},
    {"LegacyOctalEscapes", "ZeroBeforeDigit", L"\\01", MatchCase, L"\x01", L"<$&>", std::nullopt},
    {"LegacyOctalEscapes", "InsideClass", L"[\\1]", MatchCase, L"\x01", L"<$&>", std::nullopt},
    // A range bounded by a class escape, which JavaScript reads as the class, "-" and the unit.
    {"ClassEscapeRanges", "ClassThenUnit", L"[\\w-.]", MatchCase, L"-.", L"<$&>", std::nullopt},
    {"ClassEscapeRanges", "UnitThenClass", L"[a-\\d]", MatchCase, L"-", L"<$&>", std::nullopt},
    // Boost measures a lookbehind to match it forwards: one of no fixed length is refused, where
    // JavaScript matches it backwards.
    {"LookbehindOfNoFixedLength", "Repeated", L"(?<=a+)b", MatchCase, L"aab", L"<$&>", std::nullopt},
    {"LookbehindOfNoFixedLength", "AlternativesOfTwoLengths", L"(?<=^|,)x", MatchCase, L"x,x", L"<$&>", std::nullopt},
    {"LookbehindOfNoFixedLength", "ReferenceInside", L"(?<=(\\w)\\1)x", MatchCase, L"aax", L"<$&>", std::nullopt},
    // A repeated group keeps the captures of earlier iterations, where JavaScript clears them at
    // each one.
    {"CapturesOfEarlierIterations", "AlternativeWithoutTheGroup", L"(?:(a)|b)+", MatchCase, L"ab", L"[$1]", L"[a]"},
    {"CapturesOfEarlierIterations", "TwoGroups", L"(?:(a)|(b))*", MatchCase, L"ab", L"[$1,$2]", L"[a,b][,]"},
    // A group inside a lookahead or lookbehind keeps what it captured when the match then goes on
    // another way from before the lookaround (Boost drops what it would need to undo it).
    {"CapturesOfLookarounds", "LookaheadThenOtherAlternative", L"(?=(a))x|a", MatchCase, L"a", L"[$1]", L"[a]"},
    {"CapturesOfLookarounds", "LookbehindThenOtherAlternative", L"(?<=(a))x|b", MatchCase, L"ab", L"[$1]", L"a[a]"},
    {"CapturesOfLookarounds", "ReferenceAfterward", L"(?=(.))^|\\1\\D", MatchCase, L"abc", L"<$&>", L"<>a<bc>"},
    // Where the body of a repeated group can match the empty text, Boost takes an iteration that
    // matched nothing, which JavaScript refuses once the least count is reached.
    {"EmptyIterations", "StarOfStar", L"(a|b*)*", MatchCase, L"ab", L"[$1]", L"[][]"},
    {"EmptyIterations", "StarOfOptional", L"(a?)*", MatchCase, L"aa", L"[$1]", L"[][]"},
    {"EmptyIterations", "PlusOfLazyOptional", L"(a?\?)+", MatchCase, L"aa", L"[$1]", L"[]a[]a[]"},
    // Boost's own syntax, which JavaScript refuses, stays accepted with Boost's meaning.
    {"BoostSyntaxAccepted", "Possessive", L"a++", MatchCase, L"aa", L"<$&>", L"<aa>"},
    {"BoostSyntaxAccepted", "InlineOption", L"(?i)a", MatchCase, L"A", L"<$&>", L"<A>"},
    {"BoostSyntaxAccepted", "AtomicGroup", L"(?>a)", MatchCase, L"a", L"<$&>", L"<a>"},
    {"BoostSyntaxAccepted", "Comment", L"(?#x)a", MatchCase, L"a", L"<$&>", L"<a>"},
    {"BoostSyntaxAccepted", "Conditional", L"(a)?(?(1)b|c)", MatchCase, L"ab c", L"<$&>", L"<ab> <c>"},
    {"BoostSyntaxAccepted", "RepeatedLookbehind", L"(?<=a)*b", MatchCase, L"ab", L"<$&>", L"a<b>"},
};

std::string Shown(const std::optional<std::wstring>& text, const std::string& refusal = {}) {
    if (!text) return "(refused" + (refusal.empty() ? std::string() : ": " + refusal) + ")";
    static const char hex[] = "0123456789ABCDEF";
    std::string shown = "\"";
    for (const wchar_t c : *text) {
        const auto unit = static_cast<std::uint32_t>(c);
        if (unit >= 0x20 && unit < 0x7F && c != L'"' && c != L'\\') {
            shown.push_back(static_cast<char>(unit));
        } else {
            shown += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) shown.push_back(hex[(unit >> shift) & 0xF]);
        }
    }
    return shown + "\"";
}

std::optional<std::wstring> ThroughEngine(const UpdateRule& rule, const std::wstring& text) {
    std::wstring result = text;
    if (!Compile(rule)->Apply(result).Applied) return std::nullopt;
    return result;
}

// JavaScript's answers to every request, or a failure of the test that says why there are none.
std::optional<std::vector<JavaScriptAnswer>> AskNode(const std::vector<JavaScriptRequest>& requests,
                                                     const char* folder) {
    std::string why;
    std::optional<std::vector<JavaScriptAnswer>> answers =
        testing::AskJavaScript(requests, std::string(LINEMENDER_JAVASCRIPT_WORK) + "/" + folder, why);
    if (!answers) ADD_FAILURE() << "JavaScript cannot be asked: " << why;
    return answers;
}

TEST(JavaScriptDifferentialTest, EngineGivesWhatJavaScriptGivesOnTheGeneratedTable) {
    const std::vector<Row> rows = GeneratedRows();
    std::vector<JavaScriptRequest> requests;
    for (const Row& row : rows) requests.push_back(RequestFor(row.rule, row.text));
    const std::optional<std::vector<JavaScriptAnswer>> answers = AskNode(requests, "generated");
    if (!answers) return;
    std::size_t disagreements = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const JavaScriptAnswer& javaScript = (*answers)[i];
        const std::optional<std::wstring> ours = ThroughEngine(rows[i].rule, rows[i].text);
        if (ours == javaScript.result) continue;
        // The first few in full; a broken engine would otherwise print thousands.
        if (++disagreements <= 40) {
            ADD_FAILURE() << rows[i].name << ": JavaScript " << Shown(javaScript.result, javaScript.refusal)
                          << ", engine " << Shown(ours, Compile(rows[i].rule)->Valid ? "" : "malformed") << " (request "
                          << i + 1 << " of " << LINEMENDER_JAVASCRIPT_WORK << "/generated/requests.jsonl)";
        }
    }
    EXPECT_EQ(disagreements, 0u) << "rows where the engine and JavaScript disagree, of " << rows.size();
    EXPECT_GT(rows.size(), 20000u);
}

TEST(JavaScriptDifferentialTest, EngineDepartsFromJavaScriptOnlyAsTheDeparturesSay) {
    std::vector<JavaScriptRequest> requests;
    std::vector<const Departure*> asked;
    for (const Departure& row : Departures) {
        if (!row.askJavaScript) continue;
        requests.push_back(
            RequestFor(Rule(row.pattern, row.replacement, row.options | UseRegex | ExpandReplacement), row.text));
        asked.push_back(&row);
    }
    const std::optional<std::vector<JavaScriptAnswer>> answers = AskNode(requests, "departures");
    for (const Departure& row : Departures) {
        SCOPED_TRACE(std::string(row.departure) + "." + row.name);
        const UpdateRule rule = Rule(row.pattern, row.replacement, row.options | UseRegex | ExpandReplacement);
        EXPECT_EQ(Shown(ThroughEngine(rule, row.text)), Shown(row.ours));
    }
    if (!answers) return;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(std::string(asked[i]->departure) + "." + asked[i]->name);
        EXPECT_NE(Shown((*answers)[i].result), Shown(asked[i]->ours))
            << "no longer a departure: JavaScript gives the same";
    }
}

}  // namespace
}  // namespace linemender
