/*
 * Feeds hand-written table text to TxtManager::CollectData and checks the sets, rules and debug
 * lines that come out. Rows are joined into three tables (properties, sets, rules) with
 * kTableSeparator between them, parsed by a CustomActionDataReader, and collected under a Phase.
 * Parse has to succeed before CollectData is given the reader. The log goes through the
 * SessionLogger singleton, so what a test reads back depends on the session attached to it and on
 * the QZ_DebugLog atom.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "driver/TxtManager.h"
#include "msidata/CustomActionData.h"
#include "session/SessionLogger.h"
#include "standin/control.h"
#include "support/DataText.h"
#include "support/HostFixture.h"

namespace linemender {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::JoinRows;
using testing::Rows;

// Attached to the logger as the action's name, which then stands in front of each debug line;
// Lines() builds the prefix it strips from this same constant.
constexpr wchar_t kAction[] = L"QZ_LinemenderConfig";

// Gives a test one session that receives the log and one manager to collect into. Tests that run
// several cases through CollectData separately build local managers instead of using manager_.
class CollectDataTest : public testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        session_ = standin::CreateSession();
        // The atom turns debug logging on and is added before Attach. The test that wants silence
        // has to delete it and attach again.
        standin::AddGlobalAtom(L"QZ_DebugLog");
        SessionLogger::Instance().Attach(session_, kAction);
    }

    // Collects from the three tables; the property rows are name and value.
    void Collect(const Rows& properties, const Rows& sets, const Rows& rules, Phase phase = Phase::Configuration) {
        // Table order is fixed: properties, then sets, then rules. Both separators are written
        // even when a table has no rows, so an empty table keeps its place.
        CustomActionDataReader data = CustomActionDataReader::FromText(
            JoinRows(properties) + kTableSeparator + JoinRows(sets) + kTableSeparator + JoinRows(rules));
        // A fatal assertion returns from this helper alone and the calling test carries on, so
        // callers that index Sets or Rules assert a size first.
        ASSERT_TRUE(data.Parse());
        manager_.CollectData(data, phase);
    }

    // The debug lines without the action's name in front.
    std::vector<std::wstring> Lines() {
        const std::wstring prefix = std::wstring(kAction) + L": ";
        std::vector<std::wstring> lines;
        for (const std::wstring& line : standin::LogLines(session_)) {
            // A line lacking the prefix is marked rather than dropped, so it fails an exact
            // comparison instead of passing unnoticed. "QZ_LinemenderConfig: CollectData start."
            // becomes "CollectData start.".
            lines.push_back(line.starts_with(prefix) ? line.substr(prefix.size()) : L"<no prefix> " + line);
        }
        return lines;
    }

    // With both arguments left empty the two QZ_TEST_ rows are still present but have no value,
    // which means the sets keep the folder and file name of their own rows.
    static Rows Properties(std::wstring testFolder = L"", std::wstring testFileName = L"") {
        return {{L"ProductCode", L"{PRODUCT}"},
                {L"RollbackDisabled", L"1"},
                {L"QZ_TEST_LINEMEND_FILE_NAME", std::move(testFileName)},
                {L"QZ_TEST_LINEMEND_DIRECTORY", std::move(testFolder)}};
    }

    MSIHANDLE session_ = 0;
    // Built with handle 0, not session_: the lines that Lines() finds in session_ arrive through
    // the attached logger.
    TxtManager manager_{0};
};

// Columns are key, component, file name, excluded file name, folder and options. The component is
// not checked by these tests.
const Rows kTwoSets = {
    {L"Cfg", L"MainComp", L"*.config", L"web.config", L"C:\\App\\", L"13"},
    {L"Ini", L"IniComp", L"new.ini", L"", L"C:\\Data\\", L"1"},
};

// Rule columns are set key, find text, replacement, options, order and file encoding. The rows of
// the two sets are interleaved with one for an unknown set, so both the overall order and the
// sharing out among sets are visible.
TEST_F(CollectDataTest, SetsAndRulesAreBuiltFromTheirRowsInOrder) {
    Collect(Properties(), kTwoSets,
            {{L"Cfg", L"port=80", L"port=8080", L"3", L"1", L""},
             {L"Ini", L"[main]", L"ignored", L"32", L"2", L"2"},
             {L"Gone", L"a", L"b", L"0", L"3", L""},
             {L"Cfg", L"host", L"server", L"0", L"4", L""}});
    EXPECT_EQ(manager_.ProductCode, L"{PRODUCT}");
    EXPECT_TRUE(manager_.RollbackDisabled);

    ASSERT_EQ(manager_.Sets.size(), 2u);
    const UpdateSet& cfg = manager_.Sets[0];
    EXPECT_EQ(cfg.Key, L"Cfg");
    EXPECT_EQ(cfg.FileName, L"*.config");
    EXPECT_EQ(cfg.ExcludedFileName, L"web.config");
    EXPECT_EQ(cfg.Directory, L"C:\\App\\");
    EXPECT_EQ(cfg.Options, 13);
    EXPECT_THAT(cfg.Files, IsEmpty());
    EXPECT_EQ(manager_.Sets[1].Key, L"Ini");
    // FindSet returns the address of the element in Sets, not a copy, and tells keys apart by
    // case.
    EXPECT_EQ(manager_.FindSet(L"Ini"), &manager_.Sets[1]);
    EXPECT_EQ(manager_.FindSet(L"ini"), nullptr);

    ASSERT_EQ(manager_.Rules.size(), 4u);
    const UpdateRule& first = *manager_.Rules[0];
    EXPECT_EQ(first.Set, L"Cfg");
    EXPECT_EQ(first.Options, 3);
    EXPECT_EQ(first.Order, 1);
    // Options 3 has none of the content bits 32, 64 and 128, so the row becomes a ReplaceRule.
    const auto* replace = std::get_if<ReplaceRule>(&first.Kind);
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->FindPattern, L"port=80");
    EXPECT_EQ(replace->ReplacePattern, L"port=8080");
    EXPECT_EQ(manager_.Rules[1]->Order, 2);
    // Options 32 makes this a ContentRule. Its text comes from the find column, and the encoding
    // column's 2 selects UTF-16.
    const auto* content = std::get_if<ContentRule>(&manager_.Rules[1]->Kind);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->Text, L"[main]");
    EXPECT_EQ(content->Encoding, TextEncoding::Utf16LeBom);

    // The rule of a set that was not collected is held but claimed by no set.
    EXPECT_EQ(manager_.Rules[2]->Set, L"Gone");
    // A set's Rules are plain pointers to the objects that manager_.Rules owns, in row order. Cfg
    // gets rows 0 and 3, skipping Ini's row and the unclaimed one between them.
    EXPECT_THAT(cfg.Rules, ElementsAre(manager_.Rules[0].get(), manager_.Rules[3].get()));
    EXPECT_THAT(manager_.Sets[1].Rules, ElementsAre(manager_.Rules[1].get()));
}

// The folder and file name overrides work independently: either one alone replaces its own field
// in both sets and leaves the other field as the row gave it.
TEST_F(CollectDataTest, TestPropertiesReplaceEverySetsFolderAndFileName) {
    struct Case {
        const char* name;
        std::wstring testFolder;
        std::wstring testFileName;
        std::vector<std::wstring> directories;
        std::vector<std::wstring> fileNames;
    };
    const Case cases[] = {
        {"both", L"C:\\T", L"x.ini", {L"C:\\T", L"C:\\T"}, {L"x.ini", L"x.ini"}},
        {"folder only", L"C:\\T", L"", {L"C:\\T", L"C:\\T"}, {L"*.config", L"new.ini"}},
        {"file name only", L"", L"x.ini", {L"C:\\App\\", L"C:\\Data\\"}, {L"x.ini", L"x.ini"}},
        {"neither", L"", L"", {L"C:\\App\\", L"C:\\Data\\"}, {L"*.config", L"new.ini"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, because the set keys repeat and AddSet refuses a key that
        // is already taken.
        TxtManager manager(0);
        CustomActionDataReader data =
            CustomActionDataReader::FromText(JoinRows(Properties(c.testFolder, c.testFileName)) + kTableSeparator +
                                             JoinRows(kTwoSets) + kTableSeparator);
        ASSERT_TRUE(data.Parse());
        manager.CollectData(data, Phase::Configuration);
        ASSERT_EQ(manager.Sets.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(manager.Sets[i].Directory, c.directories[i]);
            EXPECT_EQ(manager.Sets[i].FileName, c.fileNames[i]);
            // The excluded name has no override: Cfg still excludes web.config even when its file
            // name has become x.ini.
            EXPECT_EQ(manager.Sets[i].ExcludedFileName, kTwoSets[i][3]);
        }
    }
}

// Rollback and commit act in the sets' folders as the configuration found them: the same sets,
// without their rules, and without a line more in the log.
TEST_F(CollectDataTest, CommitAndRollbackTakeThePropertiesAndTheSetsAlone) {
    const std::wstring text = JoinRows(Properties(L"C:\\T")) + kTableSeparator + JoinRows(kTwoSets) + kTableSeparator +
                              JoinRows({{L"Cfg", L"a", L"b", L"0", L"1", L""}});
    TxtManager configuration(0);
    CustomActionDataReader configurationData = CustomActionDataReader::FromText(text);
    ASSERT_TRUE(configurationData.Parse());
    configuration.CollectData(configurationData, Phase::Configuration);
    ASSERT_EQ(configuration.Sets.size(), 2u);
    for (const Phase phase : {Phase::Commit, Phase::Rollback}) {
        SCOPED_TRACE(phase == Phase::Commit ? "commit" : "rollback");
        // Clears the lines of the configuration run, and later of the previous phase, which would
        // otherwise be counted by the exact log check below.
        standin::ClearMessages(session_);
        TxtManager manager(0);
        CustomActionDataReader data = CustomActionDataReader::FromText(text);
        ASSERT_TRUE(data.Parse());
        manager.CollectData(data, phase);
        EXPECT_EQ(manager.ProductCode, L"{PRODUCT}");
        EXPECT_TRUE(manager.RollbackDisabled);
        ASSERT_EQ(manager.Sets.size(), configuration.Sets.size());
        for (std::size_t i = 0; i < manager.Sets.size(); ++i) {
            EXPECT_EQ(manager.Sets[i].Key, configuration.Sets[i].Key);
            EXPECT_EQ(manager.Sets[i].Directory, configuration.Sets[i].Directory);
            EXPECT_THAT(manager.Sets[i].Rules, IsEmpty());
        }
        EXPECT_THAT(manager.Rules, IsEmpty());
        // The log ends after the property line: neither the table headings nor the "CollectData
        // stop." line of a configuration appears.
        EXPECT_THAT(Lines(), ElementsAre(L"CollectData start.", L"ProductName property"));
    }
}

// The property is tested for being non-empty, not for its number, so "0" and a single space
// disable rollback just as "1" does.
TEST_F(CollectDataTest, AnyRollbackDisabledValueDisablesRollback) {
    struct Case {
        const char* name;
        std::wstring value;
        bool disabled;
    };
    const Case cases[] = {
        {"empty", L"", false},
        {"one", L"1", true},
        {"zero is a value too", L"0", true},
        {"a space", L" ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TxtManager manager(0);
        CustomActionDataReader data = CustomActionDataReader::FromText(
            JoinRows({{L"ProductCode", L"{PRODUCT}"}, {L"RollbackDisabled", c.value}}) + kTableSeparator +
            kTableSeparator);
        ASSERT_TRUE(data.Parse());
        manager.CollectData(data, Phase::Rollback);
        EXPECT_EQ(manager.RollbackDisabled, c.disabled);
    }
}

// Fields are joined with " | ". An empty first field vanishes together with its separator, giving
// "beta | gamma", while an empty middle or last field keeps its place, as in "a |  | c" and the
// trailing bar of the rule row. Bracketed text such as [PORT] is logged unexpanded.
TEST_F(CollectDataTest, ConfigurationLogsEveryRowBetweenTheTableLines) {
    Collect(Properties(), {{L"", L"beta", L"gamma"}, {L"a", L"", L"c"}}, {{L"Cfg", L"[PORT]", L"x", L"0", L"1", L""}});
    EXPECT_THAT(Lines(),
                ElementsAre(L"CollectData start.", L"ProductName property", L"QZ_LinemendSet table", L"beta | gamma",
                            L"a |  | c", L"QZ_Linemend table", L"Cfg | [PORT] | x | 0 | 1 | ", L"CollectData stop."));
}

TEST_F(CollectDataTest, NothingIsLoggedWhenDebugLoggingIsOff) {
    standin::DeleteGlobalAtom(L"QZ_DebugLog");
    // Attaching again is what makes the deleted atom count; SetUp attached while it was still
    // there. Collecting itself must not depend on logging, hence the check that both sets exist.
    SessionLogger::Instance().Attach(session_, kAction);
    Collect(Properties(), kTwoSets, {{L"Cfg", L"a", L"b", L"0", L"1", L""}});
    EXPECT_EQ(manager_.Sets.size(), 2u);
    EXPECT_THAT(Lines(), IsEmpty());
}

// The second Cfg row is refused whole: neither its folder nor its options are merged into the
// first set, and the rule naming Cfg goes to that first set.
TEST_F(CollectDataTest, DuplicateSetKeyIsLoggedButKeepsTheFirstSet) {
    Collect(Properties(),
            {{L"Cfg", L"C1", L"*.config", L"", L"C:\\First\\", L"1"},
             {L"Cfg", L"C2", L"*.ini", L"", L"C:\\Second\\", L"2"}},
            {{L"Cfg", L"a", L"b", L"0", L"1", L""}});
    ASSERT_EQ(manager_.Sets.size(), 1u);
    EXPECT_EQ(manager_.Sets[0].Directory, L"C:\\First\\");
    EXPECT_EQ(manager_.Sets[0].Options, 1);
    EXPECT_THAT(manager_.Sets[0].Rules, ElementsAre(manager_.Rules[0].get()));
    const std::vector<std::wstring> lines = Lines();
    // The refused row is still logged, exactly once and in the usual form, so the log shows what
    // was passed in.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), L"Cfg | C2 | *.ini |  | C:\\Second\\ | 2"), 1);
}

// The number is read from the front of the text: leading blanks and a sign are accepted, and
// reading stops at the first character that is no digit. "  12abc" gives 12, and "0x20" gives 0
// because it stops at the x.
TEST_F(CollectDataTest, OptionsTextDecidesTheRuleKind) {
    struct Case {
        const char* name;
        std::wstring options;
        std::int32_t value;
        bool content;
    };
    // A rule is a content rule when its options share a bit with 32, 64 or 128. 319 is 256 + 32 +
    // 31 and so contains 32, while 287 is 256 + 31 and contains none of them. -1 has all bits set
    // and therefore counts as content.
    const Case cases[] = {
        {"plain replace", L"3", 3, false},
        {"leading digits", L"  12abc", 12, false},
        {"no digits", L"abc", 0, false},
        {"empty", L"", 0, false},
        {"hex text reads its zero", L"0x20", 0, false},
        {"minus one sets every bit", L"-1", -1, true},
        {"create", L"32", 32, true},
        {"append", L"+64", 64, true},
        {"replace content", L"128", 128, true},
        {"bits below and above a content bit", L"319", 319, true},
        {"bits below and above only", L"287", 287, false},
        {"expand only", L"256", 256, false},
    };
    Rows rules;
    for (const Case& c : cases) rules.push_back({L"Cfg", L"find", L"repl", c.options, L"1", L"7"});
    Collect(Properties(), kTwoSets, rules);
    // Rules keep row order, so with equal counts the rule at index i belongs to case i.
    ASSERT_EQ(manager_.Rules.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const UpdateRule& rule = *manager_.Rules[i];
        EXPECT_EQ(rule.Options, cases[i].value);
        // Checks IsContentRule against the table first; the branch below then goes by the variant
        // itself, so the two must agree.
        ASSERT_EQ(IsContentRule(rule), cases[i].content);
        if (const auto* content = std::get_if<ContentRule>(&rule.Kind)) {
            EXPECT_EQ(content->Text, L"find");
            EXPECT_EQ(content->Encoding, TextEncoding::Utf8Bom);  // 7 is none of the three
        } else {
            const auto& replace = std::get<ReplaceRule>(rule.Kind);
            EXPECT_EQ(replace.FindPattern, L"find");
            EXPECT_EQ(replace.ReplacePattern, L"repl");
        }
    }
}

// 0, 1 and 2 select ANSI, UTF-8 and UTF-16, and any other number tried, such as 3 or -1, falls
// back to UTF-8. Text without leading digits reads as 0 and so means ANSI, not the fallback.
TEST_F(CollectDataTest, FileEncodingDecidesWhatACreatedFileIsWrittenIn) {
    struct Case {
        const char* name;
        std::wstring fileEncoding;
        TextEncoding encoding;
    };
    const Case cases[] = {
        {"empty reads as ANSI", L"", TextEncoding::Ansi},
        {"ANSI", L"0", TextEncoding::Ansi},
        {"UTF-8", L"1", TextEncoding::Utf8Bom},
        {"UTF-16", L"2", TextEncoding::Utf16LeBom},
        {"beyond the three", L"3", TextEncoding::Utf8Bom},
        {"negative", L"-1", TextEncoding::Utf8Bom},
        {"text reads as zero", L"utf16", TextEncoding::Ansi},
    };
    Rows rules;
    // Options 32 makes each row a content rule, the kind that carries an encoding.
    for (const Case& c : cases) rules.push_back({L"Ini", L"k=1", L"", L"32", L"1", c.fileEncoding});
    Collect(Properties(), kTwoSets, rules);
    ASSERT_EQ(manager_.Rules.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto* content = std::get_if<ContentRule>(&manager_.Rules[i]->Kind);
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->Encoding, cases[i].encoding);
    }
}

// A row may be shorter than its table: the fields it lacks read as empty text, or as 0 where a
// number is expected. The set row holding just "Short" therefore has no folder and options 0,
// while "5x" gives 5 and " -4" gives the order -4.
TEST_F(CollectDataTest, NumbersAndMissingFieldsReadAsText) {
    Collect(Properties(), {{L"Short"}, {L"Odd", L"", L"", L"", L"", L"5x"}},
            {{L"Short", L"keep", L"", L"32", L" -4", L"seven"}, {L"Odd", L"text", L"", L"64", L"2", L"-3"}});
    ASSERT_EQ(manager_.Sets.size(), 2u);
    EXPECT_EQ(manager_.Sets[0].FileName, L"");
    EXPECT_EQ(manager_.Sets[0].Directory, L"");
    EXPECT_EQ(manager_.Sets[0].Options, 0);
    EXPECT_EQ(manager_.Sets[1].Options, 5);
    EXPECT_EQ(manager_.Rules[0]->Order, -4);
    const auto* first = std::get_if<ContentRule>(&manager_.Rules[0]->Kind);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Encoding, TextEncoding::Ansi);  // "seven" reads as 0
    const auto* second = std::get_if<ContentRule>(&manager_.Rules[1]->Kind);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Encoding, TextEncoding::Utf8Bom);
}

// AddSet reports a taken key by returning false and leaves the stored set as it was. CollectData
// meets the same rule when two rows share a key.
TEST_F(CollectDataTest, AddSetRefusesATakenKey) {
    UpdateSet first;
    first.Key = L"K";
    first.Directory = L"C:\\One";
    // Copied from the first set so that the key is the same and the folder alone tells which of
    // the two was kept.
    UpdateSet second = first;
    second.Directory = L"C:\\Two";
    EXPECT_TRUE(manager_.AddSet(first));
    EXPECT_FALSE(manager_.AddSet(second));
    ASSERT_NE(manager_.FindSet(L"K"), nullptr);
    EXPECT_EQ(manager_.FindSet(L"K")->Directory, L"C:\\One");
    EXPECT_EQ(manager_.FindSet(L"k"), nullptr);
}

}  // namespace
}  // namespace linemender
