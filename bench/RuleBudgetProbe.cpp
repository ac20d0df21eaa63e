// How long a rule whose regular expression is slow takes to fail, against the budget it is given:
// constructed patterns, each a search the engine would work on for minutes, on texts of a few
// hundred thousand units. Prints, per pattern, the seconds until the rule answered, whether it
// failed, and the ratio to the budget; then the worst. Built for the host and, as an i686 program
// to run under Wine, with the windows preset.
//
//   linemender_budget_probe [--budget-ms N]   (default: the product's budget)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/CompiledRule.h"

namespace {

using namespace linemender;
using Clock = std::chrono::steady_clock;

struct SlowCase {
    const char* name;
    std::wstring find;
    std::wstring text;
};

// Padding that lengthens the pattern without changing what it matches: Boost's step limit grows
// with the square of the pattern's length.
std::wstring Padded(const std::wstring& pattern, int pads) {
    std::wstring padded;
    for (int k = 0; k < pads; ++k) padded += L"(?:)";
    return padded + pattern;
}

}  // namespace

int main(int argc, char** argv) {
    std::chrono::milliseconds budget = kRuleTimeBudget;
    if (argc == 3 && std::strcmp(argv[1], "--budget-ms") == 0) budget = std::chrono::milliseconds(std::atol(argv[2]));
    const std::wstring run(400'000, L'x');
    const SlowCase cases[] = {
        // Every place looks to the end of the text and finds no y.
        {"lookahead to the end", Padded(L"[x](?=[\\s\\S]*[y])", 20), run},
        // A nested repeat that backtracks at every place.
        {"nested repeat", Padded(L"(?:[x]+[x]+)+[y]", 20), run},
        // A group repeated lazily up to a class that is never there.
        {"lazy repeat", Padded(L"(?:[x]|[x][x])*?[y]", 20), run},
        // Every place a match, each looking to the end: many searches, none too complex.
        {"matches each to the end", L"[x](?=[\\s\\S]*[y])", run + L"y"},
    };
    double worst = 0;
    std::printf("budget %.1f s\n", budget.count() / 1000.0);
    for (const SlowCase& c : cases) {
        const auto compiled = CompileRule(ReplaceRule{.FindPattern = c.find, .ReplacePattern = L"-"},
                                          RuleOption::UseRegex | RuleOption::MatchCase);
        std::wstring text = c.text;
        const auto start = Clock::now();
        const bool applied = compiled->Apply(text, budget).Applied;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        worst = seconds > worst ? seconds : worst;
        std::printf("%-22s %8.2f s  %-8s %.2f x the budget\n", c.name, seconds, applied ? "applied" : "failed",
                    seconds * 1000.0 / static_cast<double>(budget.count()));
    }
    std::printf("worst %.2f s = %.2f x the budget\n", worst, worst * 1000.0 / static_cast<double>(budget.count()));
    return 0;
}
