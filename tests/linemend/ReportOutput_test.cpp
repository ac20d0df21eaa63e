// The report for people: one finding a line, grouped by set, the run's files and diffs in their set.
#include "ReportOutput.h"

#include <gtest/gtest.h>

namespace linemender::check {
namespace {

TEST(ReportOutputTest, TextGroupsFindingsAndFilesBySet) {
    Report report;
    report.Package = L"C:\\pkg\\app.msi";
    report.RunRequested = true;
    report.SetKeys = {L"Cfg", L"Quiet"};
    report.Add(Level::Error, L"Error", L"4159", L"", L"the row is missing");
    report.Add(Level::Warning, L"QZ_Linemend", L"Cfg/1", L"Cfg", L"the rule matched nowhere in this run");
    report.Add(Level::Error, L"QZ_Linemend", L"Lost/1", L"Lost", L"the set \"Lost\" is not in QZ_LinemendSet");
    SetRun cfg;
    cfg.Key = L"Cfg";
    cfg.Selected = cfg.Ran = true;
    FileResult file;
    file.Path = L"C:\\s\\a.ini";
    file.Outcome = FileOutcome::Changed;
    file.Encoding = TextEncoding::Utf8Bom;
    file.Matches = {{L"Cfg/1", false, 0}, {L"Cfg/2", false, 3}, {L"Cfg/3", true, 1}};
    file.Diff = "--- diff\n";
    cfg.Files.push_back(file);
    SetRun quiet;
    quiet.Key = L"Quiet";
    quiet.Selected = true;
    quiet.NotRunReason = L"no sample folder: give --dir DATA=FOLDER";
    report.Runs = {cfg, quiet};

    EXPECT_EQ(TextReport(report),
              "linemend check: C:\\pkg\\app.msi (install)\n"
              "\n"
              "package\n"
              "  error: Error 4159: the row is missing\n"
              "\n"
              "set Cfg\n"
              "  warning: QZ_Linemend Cfg/1: the rule matched nowhere in this run\n"
              "  file C:\\s\\a.ini: changed (UTF-8 with mark); Cfg/1 0 matches, Cfg/2 3 matches, Cfg/3 applied\n"
              "--- diff\n"
              "\n"
              "set Quiet\n"
              "  not run: no sample folder: give --dir DATA=FOLDER\n"
              "\n"
              "set Lost\n"
              "  error: QZ_Linemend Lost/1: the set \"Lost\" is not in QZ_LinemendSet\n"
              "\n"
              "2 errors, 1 warning, 0 notes\n");
}

// A set the configuration would refuse was never searched: its error is all there is to say.
TEST(ReportOutputTest, RefusedSetShowsItsErrorAndNoSearch) {
    Report report;
    report.Package = L"C:\\pkg\\app.msi";
    report.RunRequested = true;
    report.SetKeys = {L"Cfg"};
    report.Add(Level::Error, L"QZ_LinemendSet", L"Cfg", L"Cfg", L"the set would not run: its folder is empty");
    SetRun cfg;
    cfg.Key = L"Cfg";
    cfg.Selected = cfg.Ran = cfg.Refused = true;
    cfg.ErrorNumber = 4112;
    cfg.ErrorText = L"Could not read the file , so it was not updated.";
    report.Runs = {cfg};

    EXPECT_EQ(TextReport(report), "linemend check: C:\\pkg\\app.msi (install)\n"
                                  "\n"
                                  "set Cfg\n"
                                  "  error: QZ_LinemendSet Cfg: the set would not run: its folder is empty\n"
                                  "\n"
                                  "1 error, 0 warnings, 0 notes\n");
    const std::string json = JsonReport(report);
    EXPECT_NE(json.find(
                  "\"error\": {\n        \"number\": 4112,\n        \"text\": \"Could not read the file , so it was"),
              std::string::npos)
        << json;
}

}  // namespace
}  // namespace linemender::check
