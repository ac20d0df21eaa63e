// The whole job on the host build, measured side by side with its peers in one run: a seeded tree
// of configuration files is edited by the configuration action and the commit through the exported
// entry points, by `sed -i.back` over the same tree (as it is, keeping its backups, and followed
// by deleting them, as our commit does), and copied by `cp -r` as the floor. The results must
// equal sed's. Printed per job: ms per file, the ratios to both sed peers and to cp, the peak
// memory of the process that ran the job, and the Windows calls per unchanged and per edited file
// by function, as the stand-in counts them (a figure that does not drift with the machine).
//
//   ./build/host/bench/linemender_job_bench [--repeat N] [--quick] [--big MB]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "actions/Exports.h"
#include "platform/RedirectionGuard.h"
#include "session/SessionLogger.h"
#include "support/KitTables.h"
#include "standin/control.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int ApplyOnInstall = 0x01;
constexpr int IncludeSubfolders = 0x04;
constexpr int UseRegex = 0x01;
constexpr int MatchCase = 0x02;
constexpr int ExpandReplacement = 0x100;

struct Rule {
    std::wstring find;
    std::wstring replace;
    int options;
    std::string sed;  // the same edit as a sed expression
};

struct Job {
    const char* name;
    int files;
    int folders;
    std::string rules;  // "literal", "regex" or "one"
};

// Five literal rules that ignore case; sed's I flag does the same on ASCII.
std::vector<Rule> LiteralRules() {
    return {
        {L"localhost", L"dbserver01", 0, "s/localhost/dbserver01/Ig"},
        {L"Timeout=30", L"Timeout=60", 0, "s/Timeout=30/Timeout=60/Ig"},
        {L"Version=1.2.3", L"Version=2.0.0", 0, "s/Version=1\\.2\\.3/Version=2.0.0/Ig"},
        {L"OldApp", L"NewApp", 0, "s/OldApp/NewApp/Ig"},
        {L"port=80;", L"port=8080;", 0, "s/port=80;/port=8080;/Ig"},
    };
}

// Three regular expressions with groups, matching case. Square brackets would be property
// references to the installer's formatting, hence \d and \w.
std::vector<Rule> RegexRules() {
    constexpr int options = UseRegex | MatchCase | ExpandReplacement;
    return {
        {L"port=(\\d+);", L"port=$1$1;", options, "s/port=([0-9]+);/port=\\1\\1;/g"},
        {L"(Server|Host)=(\\w+)", L"$1=db.$2", options, "s/(Server|Host)=(\\w+)/\\1=db.\\2/g"},
        {L"Version=(\\d+)\\.(\\d+)", L"Version=$2.$1", options, "s/Version=([0-9]+)\\.([0-9]+)/Version=\\2.\\1/g"},
    };
}

// The rules of a job by name.
std::vector<Rule> RulesNamed(const std::string& name) {
    if (name == "literal") return LiteralRules();
    if (name == "regex") return RegexRules();
    if (name == "one") return {LiteralRules()[1]};
    return {};
}

// Realistic configuration text of about `size` bytes; `matching` puts text the rules find in it.
std::string ConfigText(std::mt19937& random, std::size_t size, bool matching) {
    static const char* const plain[] = {
        "; settings of the service\r\n",
        "[Section]\r\n",
        "LogLevel=Information\r\n",
        "  <add key=\"Cache\" value=\"Enabled\" />\r\n",
        "path=C:\\Program Files\\Tool\\bin\\run.exe\r\n",
        "Retries=5\r\n",
        "Name=Service Host Configuration\r\n",
    };
    static const char* const found[] = {
        "Server=LocalHost;Database=App;port=80;\r\n",
        "Timeout=30\r\n",
        "# Version=1.2.3 of OldApp\r\n",
        "Host=cache.localhost\r\n",
        "url=http://LOCALHOST:81/oldapp/\r\n",
    };
    std::string text;
    text.reserve(size + 64);
    while (text.size() < size) {
        const unsigned pick = random() % 10;
        if (matching && pick < 2) {
            text += found[random() % std::size(found)];
        } else {
            text += plain[random() % std::size(plain)];
        }
    }
    return text;
}

// N files of 16 KB in nested folders (folder k below folder k/2), every fourth with a UTF-8 mark
// and a non-ASCII line; `unchangedEvery` files in that many hold nothing the rules find.
void MakeTree(const fs::path& root, int files, int folders, int unchangedEvery, unsigned seed) {
    std::mt19937 random(seed);
    fs::remove_all(root);
    std::vector<fs::path> dirs = {root / "d0"};
    for (int k = 1; k < folders; ++k) dirs.push_back(dirs[static_cast<std::size_t>(k / 2)] / ("d" + std::to_string(k)));
    for (const fs::path& dir : dirs) fs::create_directories(dir);
    for (int n = 0; n < files; ++n) {
        const bool matching = unchangedEvery == 0 || n % unchangedEvery != 0;
        std::string bytes = (n % 4 == 0) ? "\xEF\xBB\xBF"
                                           "caf\xC3\xA9=1\r\n"
                                         : "";
        bytes += ConfigText(random, 16 * 1024, matching);
        std::ofstream(dirs[static_cast<std::size_t>(n) % dirs.size()] / ("f" + std::to_string(n) + ".conf"),
                      std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

double TimeShell(const std::string& command) {
    const auto start = Clock::now();
    if (Shell(command) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string SedCommand(const fs::path& root, const Job& job) {
    std::string command = "find '" + root.string() + "' -type f -name '*.conf' -exec env LC_ALL=C sed -i.back";
    if (job.rules == "regex") command += " -E";
    for (const Rule& rule : RulesNamed(job.rules)) command += " -e '" + rule.sed + "'";
    return command + " {} +";
}

// sed keeps its backups; ours deletes them at the commit, so the fair peer deletes them too.
std::string SedDeletingBackupsCommand(const fs::path& root, const Job& job) {
    return SedCommand(root, job) + " && find '" + root.string() + "' -type f -name '*.back' -delete";
}

// One installation on the stand-in: the immediate action schedules, the configuration action and
// the commit run on sessions of their own with the scheduled data. True when all succeeded.
bool RunInstallation(const fs::path& root, const std::vector<Rule>& rules) {
    using namespace linemender;
    standin::ResetPlatform();
    SessionLogger::Instance().OnLoadNotification();
    standin::MapDrive(L'C', root);
    const MSIHANDLE session = standin::CreateSession();
    standin::SetProperty(session, L"ProductCode", L"{0D15EA5E-0000-4321-ABCD-0123456789AB}");
    standin::SetProperty(session, L"TREEDIR", L"C:\\d0\\");
    standin::SetComponentState(session, L"Main", INSTALLSTATE_ABSENT, INSTALLSTATE_LOCAL);
    linemender::testing::AddKitTables(session);
    standin::AddRow(session, L"QZ_LinemendSet",
                    {std::wstring(L"Conf"), std::wstring(L"Main"), std::wstring(L"*.conf"), std::monostate{},
                     std::wstring(L"TREEDIR"), ApplyOnInstall | IncludeSubfolders});
    int order = 1;
    for (const Rule& rule : rules) {
        standin::AddRow(session, L"QZ_Linemend",
                        {std::wstring(L"Conf"), rule.find, rule.replace, rule.options, order++, std::monostate{}});
    }
    if (OnLinemenderInstall(session) != ERROR_SUCCESS) return false;
    std::wstring data;
    for (const standin::ScheduledAction& action : standin::ScheduledActions(session)) {
        if (action.name == L"QZ_LinemenderConfig") data = action.data;
    }
    for (UINT(WINAPI * entry)(MSIHANDLE) : {OnLinemenderConfig, OnLinemenderCommit}) {
        const MSIHANDLE deferred = standin::CreateSession();
        standin::SetProperty(deferred, L"CustomActionData", data);
        standin::SetDeferred(deferred, true);
        if (entry(deferred) != ERROR_SUCCESS) return false;
    }
    return true;
}

struct ChildRun {
    double ms;
    long peakKiB;
};

// The peak resident size of this process's own image, in KiB. The child's ru_maxrss would not
// do: it keeps the high-water mark of the forked copy of this program from before the exec,
// whose size is whatever the parent had grown to.
long OwnPeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
    }
    return 0;
}

// The installation in a fresh process of its own (this program again, told which rules), so that
// its peak memory is the job's alone; the child writes its peak into a pipe.
ChildRun RunInChild(const std::string& rules, const fs::path& root) {
    std::fflush(nullptr);
    int report[2];
    if (pipe(report) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        const std::string rootText = root.string();
        const std::string fd = std::to_string(report[1]);
        execl("/proc/self/exe", "linemender_job_bench", "--child", rules.c_str(), rootText.c_str(), fd.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(report[1]);
    int status = 0;
    waitpid(child, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    char text[32] = {};
    const ssize_t got = read(report[0], text, sizeof text - 1);
    close(report[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got <= 0) {
        std::fprintf(stderr, "the installation failed\n");
        std::exit(1);
    }
    return {ms, std::atol(text)};
}

// The child's side: the job, then its peak into the parent's pipe.
int RunChild(const std::string& rules, const fs::path& root, int reportFd) {
    if (rules != "floor" && !RunInstallation(root, RulesNamed(rules))) return 1;
    const std::string peak = std::to_string(OwnPeakKiB()) + "\n";
    return write(reportFd, peak.data(), peak.size()) == static_cast<ssize_t>(peak.size()) ? 0 : 1;
}

std::map<std::string, std::string> ReadTree(const fs::path& root, bool skipBackups) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string below = fs::relative(entry.path(), root).generic_string();
        if (skipBackups && below.ends_with(".back")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        tree[below] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return tree;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void RunJob(const fs::path& scratch, const Job& job, int repeat) {
    const fs::path master = scratch / "master";
    const fs::path ours = scratch / "ours";
    const fs::path sed = scratch / "sed";
    const fs::path sedDeleting = scratch / "sed-deleting";
    const fs::path copy = scratch / "copy";
    MakeTree(master, job.files, job.folders, 10, 20261224);
    std::vector<double> oursMs, sedMs, sedDeletingMs, copyMs;
    long peakKiB = 0;
    for (int r = 0; r < repeat; ++r) {
        fs::remove_all(copy);
        copyMs.push_back(TimeShell("cp -r '" + master.string() + "' '" + copy.string() + "'"));
        fs::remove_all(sed);
        TimeShell("cp -r '" + master.string() + "' '" + sed.string() + "'");
        sedMs.push_back(TimeShell(SedCommand(sed, job)));
        fs::remove_all(sedDeleting);
        TimeShell("cp -r '" + master.string() + "' '" + sedDeleting.string() + "'");
        sedDeletingMs.push_back(TimeShell(SedDeletingBackupsCommand(sedDeleting, job)));
        fs::remove_all(ours);
        TimeShell("cp -r '" + master.string() + "' '" + ours.string() + "'");
        const ChildRun run = RunInChild(job.rules, ours);
        oursMs.push_back(run.ms);
        peakKiB = std::max(peakKiB, run.peakKiB);
    }
    const auto oursTree = ReadTree(ours, false);
    if (oursTree != ReadTree(sed, true) || oursTree != ReadTree(sedDeleting, false)) {
        std::fprintf(stderr, "%s: the edited tree differs from sed's (first differences below)\n", job.name);
        Shell("diff -rq -x '*.back' '" + ours.string() + "' '" + sed.string() +
              "' | awk '{print $2}' | xargs -n1 dirname | sort | uniq -c >&2");
        std::exit(1);
    }
    const double files = job.files;
    const double o = Median(oursMs), s = Median(sedMs), d = Median(sedDeletingMs), c = Median(copyMs);
    std::printf("%-26s %6d files %3d folders | ours %7.3f ms/file | sed %7.3f | sed+rm %7.3f | cp -r %7.3f | "
                "ours/sed %5.2f | ours/(sed+rm) %5.2f | ours/cp %6.2f | peak %ld MiB\n",
                job.name, job.files, job.folders, o / files, s / files, d / files, c / files, o / s, o / d, o / c,
                peakKiB / 1024);
}

constexpr int kCountedFiles = 1000;

// Windows calls by function, per file: (calls on N files - calls on none) / N, in this process.
// One set of kCountedFiles files: the progress dialog names one in each hundredth of it.
std::map<std::string, double> CallsPerFile(const fs::path& scratch, const Job& job, int unchangedEvery) {
    const fs::path tree = scratch / "calls";
    auto count = [&](int files) {
        MakeTree(tree, files, 4, unchangedEvery, 7);
        if (!RunInstallation(tree, RulesNamed(job.rules))) {
            std::fprintf(stderr, "the counted installation failed\n");
            std::exit(1);
        }
        return standin::CallCounts();
    };
    const std::map<std::string, int> none = count(0);
    const std::map<std::string, int> many = count(kCountedFiles);
    std::map<std::string, double> perFile;
    for (const auto& [function, calls] : many) {
        const auto base = none.find(function);
        const int extra = calls - (base == none.end() ? 0 : base->second);
        if (extra != 0) perFile[function] = static_cast<double>(extra) / kCountedFiles;
    }
    return perFile;
}

void PrintCalls(const char* what, const std::map<std::string, double>& perFile) {
    double total = 0;
    for (const auto& entry : perFile) total += entry.second;
    std::printf("Windows calls per %s file, in a set of %d files: %.2f\n", what, kCountedFiles, total);
    for (const auto& [function, calls] : perFile) std::printf("    %-32s %6.2f\n", function.c_str(), calls);
}

// One big UTF-8 file and one rule: the peak memory of the job against the file's size.
void RunBigFile(const fs::path& scratch, int megabytes) {
    const fs::path root = scratch / "big";
    fs::remove_all(root);
    fs::create_directories(root / "d0");
    std::mt19937 random(3);
    {
        std::ofstream out(root / "d0" / "big.conf", std::ios::binary);
        std::string chunk = "caf\xC3\xA9=1\r\n" + ConfigText(random, 1 << 20, true);
        for (int n = 0; n < megabytes; ++n) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    const double size = static_cast<double>(fs::file_size(root / "d0" / "big.conf"));
    const ChildRun empty = RunInChild("floor", root);
    const ChildRun run = RunInChild("one", root);
    std::printf("one %.0f MB UTF-8 file, one rule: %.0f ms, peak %ld MiB, %ld MiB over the process floor of %ld MiB "
                "= %.2f x the file\n",
                size / 1e6, run.ms, run.peakKiB / 1024, (run.peakKiB - empty.peakKiB) / 1024, empty.peakKiB / 1024,
                static_cast<double>(run.peakKiB - empty.peakKiB) * 1024.0 / size);
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 5;
    bool quick = false;
    int bigMegabytes = 0;
    if (argc == 5 && std::string(argv[1]) == "--child") return RunChild(argv[2], argv[3], std::atoi(argv[4]));
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeat" && i + 1 < argc) repeat = std::atoi(argv[++i]);
        else if (arg == "--quick") quick = true;
        else if (arg == "--big" && i + 1 < argc) bigMegabytes = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--repeat N] [--quick] [--big MB]\n", argv[0]);
            return 2;
        }
    }
    const fs::path scratch = fs::temp_directory_path() / ("linemender-job-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);

    const Job literal{"A literal, 5 rules", 2000, 10, "literal"};
    const Job regex{"B regex, 3 rules", 2000, 10, "regex"};
    if (bigMegabytes > 0) {
        RunBigFile(scratch, bigMegabytes);
    } else {
        std::printf(
            "medians of %d runs; ours = configuration + commit through the exports (stand-in), "
            "sed = find -exec sed -i.back, sed+rm = the same, then its backups deleted, cp = cp -r of the same tree\n",
            repeat);
        RunJob(scratch, literal, repeat);
        RunJob(scratch, regex, repeat);
        if (!quick) {
            RunJob(scratch, {"growth, literal", 500, 20, "literal"}, repeat);
            RunJob(scratch, {"growth, literal", 8000, 20, "literal"}, std::max(1, repeat / 2));
        }
        PrintCalls("unchanged", CallsPerFile(scratch, {"calls", 0, 0, "literal"}, 1));
        PrintCalls("edited", CallsPerFile(scratch, {"calls", 0, 0, "literal"}, 0));
    }
    fs::remove_all(scratch);
    return 0;
}
