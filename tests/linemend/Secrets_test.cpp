// Hidden values masked in what the tool prints: every occurrence, longer values first, and short
// values only where they are no part of a longer word.
#include "Secrets.h"

#include <gtest/gtest.h>

namespace linemender::testing {
namespace {

TEST(SecretsTest, EveryOccurrenceIsMaskedShortValuesOnlyWhereTheyStandAlone) {
    struct Case {
        const char* name;
        std::vector<std::wstring> values;
        std::wstring text;
        std::wstring masked;
    };
    const Case cases[] = {
        {"EveryOccurrence", {L"S3cr3t!Pw"}, L"pw=S3cr3t!Pw;x=S3cr3t!Pw", L"pw=********;x=********"},
        {"LongValueInsideAWord", {L"hunter2"}, L"xhunter2x", L"x********x"},
        {"LongerValueFirst", {L"ab12", L"ab12cd34"}, L"k=ab12cd34 j=ab12", L"k=******** j=********"},
        {"ShortValueAlone", {L"ab"}, L"Pwd=ab;", L"Pwd=********;"},
        {"ShortValueAtTheEnds", {L"ab"}, L"ab", L"********"},
        {"ShortValueInsideWords", {L"ab"}, L"table about _ab ab_ ab9", L"table about _ab ab_ ab9"},
        {"ShortValueBesideALetterBeyondAscii", {L"ab"}, L"\u00e9ab", L"\u00e9ab"},
        {"OneCharacter", {L"7"}, L"port=7 x=17", L"port=******** x=17"},
        {"EmptyValueIsNoSecret", {L""}, L"text", L"text"},
        {"MaskHoldsTheValue", {L"*"}, L"a * b", L"a ******** b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const check::SecretMask mask(c.values);
        EXPECT_EQ(mask.Apply(c.text), c.masked);
    }
}

TEST(SecretsTest, Utf8IsMaskedOnItsBytesAndOtherBytesStay) {
    const check::SecretMask mask({L"p\u00e4ss", L"ok"});
    // A byte that is no UTF-8 on its own stays as it is.
    EXPECT_EQ(mask.ApplyUtf8("+pw=p\xc3\xa4ss\r\n\xff ok\n"), "+pw=********\r\n\xff ********\n");
}

TEST(SecretsTest, EveryPrintedTextOfTheReportIsMasked) {
    check::Report report;
    report.Package = L"C:\\s3cret\\app.msi";
    report.Add(check::Level::Warning, L"QZ_Linemend", L"Cfg/1", L"Cfg", L"\"pw=s3cret\" becomes \"pw=s3cretx\"");
    report.Findings[0].File = L"C:\\s3cret\\a.ini";
    report.Findings[0].Change = {L"pw=s3cret", L"pw=s3cretx", 1, 1};
    check::SetRun run;
    run.Folder = L"C:\\s3cret\\";
    check::FileResult file;
    file.Path = L"C:\\s3cret\\a.ini";
    file.Diff = "-pw=s3cret\n";
    file.Bytes = "pw=s3cret";
    run.Files.push_back(file);
    report.Runs.push_back(run);

    check::MaskReport(check::SecretMask({L"s3cret"}), report);
    EXPECT_EQ(report.Package, L"C:\\********\\app.msi");
    EXPECT_EQ(report.Findings[0].Reason, L"\"pw=********\" becomes \"pw=********x\"");
    EXPECT_EQ(report.Findings[0].File, L"C:\\********\\a.ini");
    EXPECT_EQ(report.Findings[0].Change.After, L"pw=********x");
    EXPECT_EQ(report.Runs[0].Folder, L"C:\\********\\");
    EXPECT_EQ(report.Runs[0].Files[0].Path, L"C:\\********\\a.ini");
    EXPECT_EQ(report.Runs[0].Files[0].Diff, "-pw=********\n");
    // What the action would write is never printed, and stays what it writes.
    EXPECT_EQ(report.Runs[0].Files[0].Bytes, "pw=s3cret");
}

}  // namespace
}  // namespace linemender::testing
