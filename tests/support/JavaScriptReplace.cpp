/*
 * Turns a replace rule into a JavaScript replace call and has node carry it out, so the answer can
 * be held against the engine's. RequestFor builds the call, RequestLine writes it as one line of
 * JSON, and ParseAnswer reads the line that comes back. AskJavaScript sends a whole batch through
 * files to one run of node, while JavaScriptOracle keeps one node alive and exchanges lines with
 * it over two pipes. Both start it through SpawnNode and report a failure as nullopt with the
 * reason in why.
 */
#include "support/JavaScriptReplace.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string_view>

#include <nlohmann/json.hpp>

extern char** environ;

namespace linemender::testing {

namespace {

using Json = nlohmann::json;

bool Has(std::int32_t options, std::int32_t bit) {
    return (options & bit) != 0;
}

// ECMAScript's syntax characters behind a backslash, so the pattern matches the text itself.
std::wstring EscapedForJavaScript(const std::wstring& text) {
    std::wstring escaped;
    for (const wchar_t c : text) {
        // Without UseRegex a.b goes out as a\.b, so its dot matches only a dot.
        if (std::wstring_view(L"^$\\.*+?()[]{}|").find(c) != std::wstring_view::npos) escaped += L'\\';
        escaped += c;
    }
    return escaped;
}

Json Units(const std::wstring& text) {
    Json units = Json::array();
    // wchar_t may be wider than 16 bits, but each one stands for a single UTF-16 unit here, so the
    // mask keeps the number within the range TextOf accepts.
    for (const wchar_t c : text) units.push_back(static_cast<std::uint32_t>(c) & 0xFFFF);
    return units;
}

std::optional<std::wstring> TextOf(const Json& units) {
    if (!units.is_array()) return std::nullopt;
    std::wstring text;
    for (const Json& unit : units) {
        if (!unit.is_number_unsigned() || unit.get<std::uint32_t>() > 0xFFFF) return std::nullopt;
        text.push_back(static_cast<wchar_t>(unit.get<std::uint32_t>()));
    }
    return text;
}

std::string Status(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// node with the script, its standard input and output set by actions; 0 or why not.
int SpawnNode(pid_t& pid, const posix_spawn_file_actions_t* actions) {
    const std::string program = NodeProgram();
    const std::string script = ReplaceScript();
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(script.c_str()), nullptr};
    // posix_spawn returns the error number instead of setting errno, which is why the callers hand
    // the result to strerror.
    return posix_spawn(&pid, program.c_str(), actions, nullptr, argv, environ);
}

std::string NodeMissing() {
    return "node was not found when the build was configured: scripts/install-deps.sh installs nodejs, "
           "then configure again";
}

}  // namespace

JavaScriptRequest RequestFor(const ReplaceRule& rule, std::int32_t options, const std::wstring& text) {
    JavaScriptRequest request;
    request.pattern = Has(options, RuleOption::UseRegex) ? rule.FindPattern : EscapedForJavaScript(rule.FindPattern);
    // The group keeps an alternation inside both boundaries: a|b becomes \b(?:a|b)\b, where
    // \ba|b\b would bind each boundary to one side only. Being non-capturing, it leaves $1
    // pointing at the rule's own first group.
    if (Has(options, RuleOption::WholeWord)) request.pattern = L"\\b(?:" + request.pattern + L")\\b";
    if (!Has(options, RuleOption::FirstOnly)) request.flags += 'g';
    if (!Has(options, RuleOption::MatchCase)) request.flags += 'i';
    request.text = text;
    for (const wchar_t c : rule.ReplacePattern) {
        // A replacement of $1 goes out as $$1, which JavaScript writes as the plain text $1.
        if (c == L'$' && !Has(options, RuleOption::ExpandReplacement)) request.replacement += L'$';
        request.replacement += c;
    }
    return request;
}

std::string RequestLine(const JavaScriptRequest& request) {
    const Json line = {{"pattern", Units(request.pattern)},
                       {"flags", request.flags},
                       {"text", Units(request.text)},
                       {"replacement", Units(request.replacement)}};
    // dump without an indent puts no line break in its output, which matters because a newline
    // ends a request.
    return line.dump();
}

std::optional<JavaScriptAnswer> ParseAnswer(const std::string& line) {
    // With exceptions switched off, text that is not JSON gives a discarded value, which is_object
    // turns away.
    const Json answer = Json::parse(line, nullptr, false);
    if (!answer.is_object()) return std::nullopt;
    JavaScriptAnswer parsed;
    if (answer.contains("result")) {
        parsed.result = TextOf(answer["result"]);
        if (!parsed.result) return std::nullopt;
        return parsed;
    }
    if (!answer.contains("error") || !answer["error"].is_string()) return std::nullopt;
    parsed.refusal = answer["error"].get<std::string>();
    return parsed;
}

std::string NodeProgram() {
    return LINEMENDER_NODE_PROGRAM;
}
std::string ReplaceScript() {
    return LINEMENDER_JAVASCRIPT_REPLACE;
}

std::optional<std::vector<JavaScriptAnswer>> AskJavaScript(const std::vector<JavaScriptRequest>& requests,
                                                           const std::filesystem::path& folder, std::string& why) {
    if (NodeProgram().empty()) {
        why = NodeMissing();
        return std::nullopt;
    }
    std::filesystem::create_directories(folder);
    const std::filesystem::path asked = folder / "requests.jsonl";
    const std::filesystem::path answered = folder / "answers.jsonl";
    {
        // The inner block closes the file, so the requests are written out before node opens it.
        std::ofstream out(asked, std::ios::binary | std::ios::trunc);
        for (const JavaScriptRequest& request : requests) out << RequestLine(request) << '\n';
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, asked.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, answered.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = SpawnNode(pid, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        why = "node (" + NodeProgram() + ") could not start: " + std::strerror(spawned);
        return std::nullopt;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "node ended with " + Status(status) + " on " + asked.string();
        return std::nullopt;
    }
    std::vector<JavaScriptAnswer> answers;
    std::ifstream in(answered, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        std::optional<JavaScriptAnswer> answer = ParseAnswer(line);
        if (!answer) {
            why = "node wrote a line that is no answer: " + line.substr(0, 200);
            return std::nullopt;
        }
        answers.push_back(std::move(*answer));
    }
    // Answers carry no number and belong to requests by position, so a differing count would leave
    // some without a partner.
    if (answers.size() != requests.size()) {
        why =
            "node answered " + std::to_string(answers.size()) + " of " + std::to_string(requests.size()) + " requests";
        return std::nullopt;
    }
    return answers;
}

// A failed start is kept in startFailure_ and reported by each later Ask, so the constructor does
// not throw for it. Ignoring SIGPIPE applies to the whole process and outlasts this object.
JavaScriptOracle::JavaScriptOracle() {
    if (NodeProgram().empty()) {
        startFailure_ = NodeMissing();
        return;
    }
    // A write to a node that has ended must fail with EPIPE, not end this process.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2];
    int out[2];
    // Close-on-exec keeps this process's ends out of node: if node inherited the write end of its
    // own input, closing toNode_ would never show it an end of input. The copies made by adddup2
    // do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        startFailure_ = std::string("no pipes for node: ") + std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const int spawned = SpawnNode(pid_, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // Node has its own copies now. With out[1] still open here, a read after node's death would
    // wait instead of returning 0, and with in[0] open a write would not fail with EPIPE.
    close(in[0]);
    close(out[1]);
    toNode_ = in[1];
    fromNode_ = out[0];
    if (spawned != 0) {
        // The value of pid is unspecified after a failed spawn, and the destructor signals any
        // positive one.
        pid_ = -1;
        startFailure_ = "node (" + NodeProgram() + ") could not start: " + std::strerror(spawned);
    }
}

JavaScriptOracle::~JavaScriptOracle() {
    if (toNode_ >= 0) close(toNode_);
    if (fromNode_ >= 0) close(fromNode_);
    if (pid_ > 0) {
        // Its input closed, node ends by itself; one stuck in a match is ended.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::optional<JavaScriptAnswer> JavaScriptOracle::Ask(const JavaScriptRequest& request,
                                                      std::chrono::milliseconds timeout, std::string& why) {
    if (!startFailure_.empty()) {
        why = startFailure_;
        return std::nullopt;
    }
    if (!Send(RequestLine(request) + '\n', why)) return std::nullopt;
    const std::optional<std::string> line = ReceiveLine(timeout, why);
    if (!line) return std::nullopt;
    std::optional<JavaScriptAnswer> answer = ParseAnswer(*line);
    if (!answer) why = "node wrote a line that is no answer: " + line->substr(0, 200);
    return answer;
}

bool JavaScriptOracle::Send(const std::string& line, std::string& why) {
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t written = write(toNode_, line.data() + sent, line.size() - sent);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            why = "node took no request: " + HowItEnded();
            return false;
        }
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

std::optional<std::string> JavaScriptOracle::ReceiveLine(std::chrono::milliseconds timeout, std::string& why) {
    // Fixed once, so partial reads and interrupted calls use up the timeout rather than restart
    // it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // One read can bring several lines or only part of one, so what is already buffered is
        // looked at before waiting.
        if (const std::size_t end = received_.find('\n'); end != std::string::npos) {
            std::string line = received_.substr(0, end);
            received_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fromNode_, POLLIN, 0};
        // A negative timeout would make poll wait forever, so time already used up counts as 0
        // without a call.
        const int polled = left.count() > 0 ? poll(&ready, 1, static_cast<int>(left.count())) : 0;
        if (polled < 0 && errno == EINTR) continue;
        if (polled == 0) {
            why = "node gave no answer within " + std::to_string(timeout.count()) + " ms";
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t got = read(fromNode_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            why = "node ended before it answered: " + HowItEnded();
            return std::nullopt;
        }
        received_.append(buffer, static_cast<std::size_t>(got));
    }
}

// Node has closed a pipe: it is ending, and given a moment it tells how.
std::string JavaScriptOracle::HowItEnded() {
    // Up to 200 waits of 10 ms, so about two seconds.
    for (int wait = 0; pid_ > 0 && wait < 200; ++wait) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // Once the process is collected, the system may give its number to another one, so the
            // destructor must not signal it.
            pid_ = -1;
            return Status(status);
        }
        usleep(10'000);
    }
    return "it closed its pipes";
}

}  // namespace linemender::testing
