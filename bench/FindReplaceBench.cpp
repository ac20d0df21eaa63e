// Throughput of the find-and-replace engine against std::wregex with std::regex_replace, in one run
// on the same texts and rules, with the ratio printed at the end.
//
//   ./build/host/bench/linemender_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "text/CompiledRule.h"
#include "text/FindReplace.h"
#include "text/TextFileCodec.h"

namespace {

using namespace linemender;
using namespace linemender::RuleOption;

// Configuration-like text of short lines (or one long line when the separator is no line end).
std::wstring ConfigText(std::size_t size, const std::wstring& separator) {
    std::wstring text;
    text.reserve(size + 200);
    for (unsigned n = 0; text.size() < size; ++n) {
        const std::wstring number = std::to_wstring(n);
        switch (n % 6) {
            case 0:
                text += L"  <add key=\"Setting" + number + L"\" value=\"localhost:" + number + L"\" />";
                break;
            case 1:
                text += L"ConnectionString=Server=db" + number + L";Database=App;Application Name=App" + number;
                break;
            case 2:
                text += L"# Version=1.2.3 build " + number + L" of the Application";
                break;
            case 3:
                text += L"[Section" + number + L"]";
                break;
            case 4:
                text += L"path=C:\\Program Files\\App\\bin\\tool" + number + L".exe";
                break;
            default:
                text += L"timeout = " + number;
                break;
        }
        text += separator;
    }
    text.resize(size);
    return text;
}

struct TextSpec {
    const char* name;
    std::wstring text;
};

struct RuleSpec {
    const char* name;
    std::wstring find;
    std::wstring replace;
    std::int32_t options;
    bool literal;  // target: 20 times std::wregex; otherwise 1.5 times
    bool longLineOnly;
};

std::vector<TextSpec>& Texts() {
    static std::vector<TextSpec> texts = {
        {"Config1MB", ConfigText(1'000'000, L"\r\n")},
        {"Config16MB", ConfigText(16'000'000, L"\r\n")},
        {"Line10M", ConfigText(10'000'000, L"; ")},
    };
    return texts;
}

const std::vector<RuleSpec>& Rules() {
    static const std::vector<RuleSpec> rules = {
        {"LiteralIgnoreCase", L"LOCALHOST", L"db.example.org", 0, true, false},
        {"LiteralMatchCase", L"Version=1.2.3", L"Version=2.0.0", MatchCase, true, false},
        {"LiteralWholeWord", L"App", L"Service", WholeWord, true, false},
        {"RegexGroup", L"key=\"(\\w+)\"", L"name=\"$1\"", UseRegex | ExpandReplacement, false, false},
        // The job benchmark's three: a literal each match begins with, one in its middle.
        {"RegexPort", L"port=(\\d+);", L"port=$1$1;", UseRegex | MatchCase | ExpandReplacement, false, false},
        {"RegexAlternation", L"(Server|Host)=(\\w+)", L"$1=db.$2", UseRegex | MatchCase | ExpandReplacement, false,
         false},
        {"RegexVersion", L"Version=(\\d+)\\.(\\d+)", L"Version=$2.$1", UseRegex | MatchCase | ExpandReplacement,
         false, false},
        {"RegexDotStar", L".*", L"k", UseRegex, false, true},
    };
    return rules;
}

UpdateRule MakeRule(const RuleSpec& spec) {
    UpdateRule rule;
    rule.Options = spec.options;
    rule.Kind = ReplaceRule{.FindPattern = spec.find, .ReplacePattern = spec.replace};
    return rule;
}

// What the rule is to std::regex_replace: the pattern as the rule builds it, icase unless MatchCase.
std::wregex StandardRegex(const RuleSpec& spec) {
    std::wstring pattern = (spec.options & UseRegex) != 0 ? spec.find : EscapePattern(spec.find);
    if ((spec.options & WholeWord) != 0) pattern = L"\\b" + pattern + L"\\b";
    auto syntax = std::regex_constants::ECMAScript;
    if ((spec.options & MatchCase) == 0) syntax |= std::regex_constants::icase;
    return std::wregex(pattern, syntax);
}

std::wstring StandardFormat(const RuleSpec& spec) {
    return (spec.options & ExpandReplacement) != 0 ? spec.replace : EscapeReplacement(spec.replace);
}

void SetRate(benchmark::State& state, const std::wstring& text) {
    state.counters["chars/s"] =
        benchmark::Counter(static_cast<double>(text.size()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// Which form of the rule runs: as compiled, or without the literal that rules texts out and
// places matches (what the prefilter saves).
enum class Prefilter { AsCompiled, Without };

void RunEngine(benchmark::State& state, const TextSpec& text, const RuleSpec& spec, SearchRoute route,
               Prefilter prefilter = Prefilter::AsCompiled) {
    auto compiled = std::make_shared<CompiledRule>(
        *CompileRule(ReplaceRule{.FindPattern = spec.find, .ReplacePattern = spec.replace}, spec.options, route));
    if (prefilter == Prefilter::Without) {
        compiled->Required.reset();
        compiled->Starts.clear();
    }
    std::wstring work;
    for (auto _ : state) {
        // A fresh copy with the room the codec gives each file's text: no buffer is reused between runs.
        state.PauseTiming();
        {
            std::wstring fresh;
            fresh.reserve(TextCapacityFor(text.text.size()));
            fresh.assign(text.text);
            fresh.swap(work);
        }  // the last run's buffer goes here, untimed
        state.ResumeTiming();
        if (!compiled->Apply(work).Applied) {
            state.SkipWithError("the rule failed");
            return;
        }
        benchmark::DoNotOptimize(work.data());
    }
    SetRate(state, text.text);
}

void RunStandard(benchmark::State& state, const TextSpec& text, const RuleSpec& spec) {
    const std::wregex regex = StandardRegex(spec);
    const std::wstring format = StandardFormat(spec);
    std::wstring result;
    for (auto _ : state) {
        result = std::regex_replace(text.text, regex, format);
        benchmark::DoNotOptimize(result.data());
    }
    std::wstring ours = text.text;
    TargetFile file;
    if (!ApplyRule(MakeRule(spec), true, file, ours).Applied || ours != result) {
        state.SkipWithError("std::regex_replace and the engine gave different texts");
        return;
    }
    SetRate(state, text.text);
}

constexpr const char* StdSkipReason =
    "std::wregex skipped: it recurses once per character and would overflow the stack on this line";

void SkipStandard(benchmark::State& state) {
    for (auto _ : state) {
    }
    state.SkipWithError(StdSkipReason);
}

std::string Name(const char* engine, const RuleSpec& rule, const TextSpec& text) {
    return std::string(engine) + "/" + rule.name + "/" + text.name;
}

void RegisterAll() {
    for (const TextSpec& text : Texts()) {
        const bool longLine = text.text.find(L'\n') == std::wstring::npos;
        for (const RuleSpec& rule : Rules()) {
            if (rule.longLineOnly && !longLine) continue;
            benchmark::RegisterBenchmark(Name("Engine", rule, text).c_str(), [&text, &rule](benchmark::State& state) {
                RunEngine(state, text, rule, SearchRoute::Fastest);
            })->Unit(benchmark::kMillisecond);
            if (!rule.literal) {
                benchmark::RegisterBenchmark(Name("EngineNoPrefilter", rule, text).c_str(),
                                             [&text, &rule](benchmark::State& state) {
                                                 RunEngine(state, text, rule, SearchRoute::Fastest, Prefilter::Without);
                                             })
                    ->Unit(benchmark::kMillisecond);
            }
            if (rule.literal) {
                // The same rule through Boost.Regex: what the literal search saves.
                benchmark::RegisterBenchmark(Name("EngineRegexRoute", rule, text).c_str(),
                                             [&text, &rule](benchmark::State& state) {
                                                 RunEngine(state, text, rule, SearchRoute::Regex);
                                             })
                    ->Unit(benchmark::kMillisecond);
            }
            if (rule.longLineOnly) {
                benchmark::RegisterBenchmark(Name("StdWregex", rule, text).c_str(), SkipStandard)->Iterations(1);
            } else {
                benchmark::RegisterBenchmark(Name("StdWregex", rule, text).c_str(), [&text,
                                                                                     &rule](benchmark::State& state) {
                    RunStandard(state, text, rule);
                })->Unit(benchmark::kMillisecond);
            }
        }
    }
}

// Keeps every run's rate so that the ratios can be printed once all have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                errors_[run.benchmark_name()] = run.error_message;
                continue;
            }
            const auto rate = run.counters.find("chars/s");
            if (rate != run.counters.end()) rates_[run.benchmark_name()] = rate->second.value;
        }
    }

    void PrintSummary() const {
        std::printf("\nThroughput in million characters per second; ratio = engine / std::wregex; for a regular\n"
                    "expression, the second column is the engine without its required-literal prefilter\n");
        std::printf("%-12s %-18s %10s %12s %10s %8s %8s  %s\n", "text", "rule", "engine", "route/plain", "std", "ratio",
                    "target", "");
        for (const TextSpec& text : Texts()) {
            const bool longLine = text.text.find(L'\n') == std::wstring::npos;
            for (const RuleSpec& rule : Rules()) {
                if (rule.longLineOnly && !longLine) continue;
                PrintRow(text, rule);
            }
        }
    }

private:
    double Rate(const std::string& name) const {
        const auto found = rates_.find(name);
        return found == rates_.end() ? 0.0 : found->second;
    }

    void PrintRow(const TextSpec& text, const RuleSpec& rule) const {
        const double engine = Rate(Name("Engine", rule, text));
        if (engine <= 0.0 && errors_.count(Name("Engine", rule, text)) == 0) return;  // filtered out
        const double route = Rate(Name(rule.literal ? "EngineRegexRoute" : "EngineNoPrefilter", rule, text));
        const std::string stdName = Name("StdWregex", rule, text);
        const double standard = Rate(stdName);
        char routeValue[48];
        if (rule.literal) {
            std::snprintf(routeValue, sizeof routeValue, "%.1f", route / 1e6);
        } else {
            std::snprintf(routeValue, sizeof routeValue, "%.1f (%.2fx)", route / 1e6, route > 0.0 ? engine / route : 0.0);
        }
        if (rule.longLineOnly) {
            std::printf("%-12s %-18s %10.1f %12s %10s %8s %8s  %s\n", text.name, rule.name, engine / 1e6, routeValue,
                        "skipped", "-", "done", engine > 0.0 ? "met (completed)" : "NOT MET");
            std::printf("%31s%s\n", "", StdSkipReason);
            return;
        }
        const double target = rule.literal ? 20.0 : 1.5;
        if (standard <= 0.0) {
            const auto error = errors_.find(stdName);
            std::printf("%-12s %-18s %10.1f %12s %10s  %s\n", text.name, rule.name, engine / 1e6, routeValue, "-",
                        error == errors_.end() ? "std::wregex did not run" : error->second.c_str());
            return;
        }
        const double ratio = engine / standard;
        std::printf("%-12s %-18s %10.1f %12s %10.2f %7.1fx %7.1fx  %s\n", text.name, rule.name, engine / 1e6,
                    routeValue, standard / 1e6, ratio, target,
                    ratio >= target ? "met" : "NOT MET");
    }

    std::map<std::string, double> rates_;
    std::map<std::string, std::string> errors_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
