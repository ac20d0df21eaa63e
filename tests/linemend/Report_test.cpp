// The names rules go by in findings and rule lists: unique even where rules share an Order.
#include "Report.h"

#include <gtest/gtest.h>

namespace linemender::check {
namespace {

// A number is added only where both the set and the Order repeat, and it counts per pair: in
// SharedOrderCountsInRowOrder, Cfg/1 occurs three times and becomes #1, #2 and #3, while Cfg/2 and
// Data/1 between them keep the short form.
TEST(ReportTest, RuleNamesAreUniqueAndKeepTheShortFormWhereOrdersAreUnique) {
    struct Case {
        const char* name;
        std::vector<RuleId> rules;
        std::vector<std::wstring> names;
    };
    const Case cases[] = {
        {"None", {}, {}},
        {"UniqueOrders", {{L"Cfg", 1}, {L"Cfg", 2}, {L"Cfg", -3}}, {L"Cfg/1", L"Cfg/2", L"Cfg/-3"}},
        {"SameOrderInTwoSets", {{L"Cfg", 1}, {L"Data", 1}}, {L"Cfg/1", L"Data/1"}},
        {"SharedOrderCountsInRowOrder",
         {{L"Cfg", 1}, {L"Cfg", 2}, {L"Cfg", 1}, {L"Data", 1}, {L"Cfg", 1}},
         {L"Cfg/1#1", L"Cfg/2", L"Cfg/1#2", L"Data/1", L"Cfg/1#3"}},
        {"TwoSharedOrders", {{L"S", 5}, {L"S", 5}, {L"S", 7}, {L"S", 7}}, {L"S/5#1", L"S/5#2", L"S/7#1", L"S/7#2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UniqueRuleNames(c.rules), c.names);
    }
}

TEST(ReportTest, CollectedRulesAreNamedByRule) {
    std::vector<std::unique_ptr<UpdateRule>> rules;
    for (const std::int32_t order : {1, 1, 2}) {
        auto rule = std::make_unique<UpdateRule>();
        rule->Set = L"Cfg";
        rule->Order = order;
        rules.push_back(std::move(rule));
    }
    const RuleNames names(rules);
    // The second rule is asked for first, so its #2 has to come from its place in the collection
    // and not from the order of the lookups.
    EXPECT_EQ(names.Of(*rules[1]), L"Cfg/1#2");
    EXPECT_EQ(names.Of(*rules[0]), L"Cfg/1#1");
    EXPECT_EQ(names.Of(*rules[2]), L"Cfg/2");
    // A rule that was not collected gets the plain set and Order, even though Cfg/1 is shared
    // among the collected ones.
    UpdateRule stranger;
    stranger.Kind = ContentRule{};
    stranger.Set = L"Cfg";
    stranger.Order = 1;
    EXPECT_EQ(names.Of(stranger), L"Cfg/1");
}

}  // namespace
}  // namespace linemender::check
