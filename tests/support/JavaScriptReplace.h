// JavaScript's own String.prototype.replace, asked of node through tests/support/javascript-replace.js:
// the oracle of the engine's differential test and of its fuzz target. Requests and answers are
// lines of JSON whose texts are arrays of UTF-16 units, so lone surrogates cross unchanged.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/UpdateModel.h"

namespace linemender::testing {

// One call: text.replace(new RegExp(pattern, flags), replacement).
struct JavaScriptRequest {
    std::wstring pattern;
    std::string flags;
    std::wstring text;
    std::wstring replacement;
};

// What JavaScript answered: the replaced text, or no text and why it refused the pattern.
struct JavaScriptAnswer {
    std::optional<std::wstring> result;
    std::string refusal;
};

// The call that means to JavaScript what the rule with those options means to the engine, as the
// README describes a rule: the find text escaped unless UseRegex, between \b(?: and )\b for
// WholeWord; flag g unless FirstOnly, i unless MatchCase; every $ of the replacement doubled
// unless ExpandReplacement.
JavaScriptRequest RequestFor(const ReplaceRule& rule, std::int32_t options, const std::wstring& text);

std::string RequestLine(const JavaScriptRequest& request);
// nullopt when the line is not an answer.
std::optional<JavaScriptAnswer> ParseAnswer(const std::string& line);

// The node program the build found (empty when it found none) and the script it runs.
std::string NodeProgram();
std::string ReplaceScript();

// Every request answered by one run of node that reads them from a file in folder and writes its
// answers to another there (both left for a reader). nullopt, with why, when node cannot run,
// fails or answers short.
std::optional<std::vector<JavaScriptAnswer>> AskJavaScript(const std::vector<JavaScriptRequest>& requests,
                                                           const std::filesystem::path& folder, std::string& why);

// One node process, started once, answering one request at a time over pipes.
class JavaScriptOracle {
public:
    JavaScriptOracle();
    ~JavaScriptOracle();
    JavaScriptOracle(const JavaScriptOracle&) = delete;
    JavaScriptOracle& operator=(const JavaScriptOracle&) = delete;

    // nullopt, with why, when node did not start, has ended, or gave no answer within timeout.
    std::optional<JavaScriptAnswer> Ask(const JavaScriptRequest& request, std::chrono::milliseconds timeout,
                                        std::string& why);

private:
    bool Send(const std::string& line, std::string& why);
    std::optional<std::string> ReceiveLine(std::chrono::milliseconds timeout, std::string& why);
    std::string HowItEnded();

    pid_t pid_ = -1;
    int toNode_ = -1;
    int fromNode_ = -1;
    std::string received_;  // read from node, not yet taken as a line
    std::string startFailure_;
};

}  // namespace linemender::testing
