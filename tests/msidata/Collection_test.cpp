#include "msidata/Collection.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "support/DataText.h"
#include "support/HostFixture.h"

namespace linemender {
namespace {

using testing::JoinRows;
using testing::Rows;

CustomActionDataReader DataOf(const Rows& sets, const Rows& rules) {
    CustomActionDataReader data = CustomActionDataReader::FromText(
        JoinRows({{L"ProductCode", L"{P}"}}) + kTableSeparator + JoinRows(sets) + kTableSeparator + JoinRows(rules));
    EXPECT_TRUE(data.Parse());
    return data;
}

std::vector<std::wstring> SetRow(const std::wstring& key) {
    return {key, L"Comp", L"*.ini", L"", L"C:\\App\\", L"1"};
}

class CollectionTest : public testing::HostTest {};

// The immediate action adds ticks for the sets the configuration run will build: a key given twice
// is one set, as the run keeps its first row.
TEST_F(CollectionTest, CountUpdateSetsCountsEachKeyOnce) {
    struct Case {
        const char* name;
        std::vector<std::wstring> keys;
        std::size_t expected;
    };
    const Case cases[] = {
        {"None", {}, 0},
        {"Distinct", {L"A", L"B", L"C"}, 3},
        {"RepeatedKey", {L"A", L"B", L"A"}, 2},
        {"KeysDifferingInCaseAreTwo", {L"a", L"A"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rows sets;
        for (const std::wstring& key : c.keys) sets.push_back(SetRow(key));
        EXPECT_EQ(CountUpdateSets(DataOf(sets, {})), c.expected);
    }
}

// Any content bit makes the row a content rule whose text is the FindPattern column; otherwise it
// is a replace rule of both patterns.
TEST_F(CollectionTest, MakeRuleTakesItsKindFromTheContentBits) {
    struct Case {
        const char* name;
        std::wstring options;
        bool content;
    };
    const Case cases[] = {
        {"Plain", L"0", false},
        {"Regex", L"1", false},
        {"CreateIfMissing", L"32", true},
        {"AppendIfExists", L"64", true},
        {"ReplaceIfExists", L"128", true},
        {"RegexAndAppend", L"65", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CustomActionDataReader data =
            DataOf({SetRow(L"S")}, {{L"S", L"find", L"replace", c.options, L"3", L"1"}});
        const auto rule = MakeRule(data.Table(kUpdateRuleTable).front());
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(rule->Set, L"S");
        EXPECT_EQ(rule->Order, 3);
        if (c.content) {
            const auto* content = std::get_if<ContentRule>(&rule->Kind);
            ASSERT_NE(content, nullptr);
            EXPECT_EQ(content->Text, L"find");
            EXPECT_EQ(content->Encoding, TextEncoding::Utf8Bom);
        } else {
            const auto* replace = std::get_if<ReplaceRule>(&rule->Kind);
            ASSERT_NE(replace, nullptr);
            EXPECT_EQ(replace->FindPattern, L"find");
            EXPECT_EQ(replace->ReplacePattern, L"replace");
        }
    }
}

}  // namespace
}  // namespace linemender
