/*
 * Checks PropertiesRead, which lists the property names a formatted text refers to, resolving
 * nested references from the inside outwards. It asks its callback for a value only when that
 * value forms part of an enclosing name, so the callback records the requests for comparison.
 */
#include "session/FormatReferences.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace linemender {
namespace {

using Names = std::vector<std::wstring>;

// The names read, and which values were asked for: only those that name an outer reference.
TEST(FormatReferencesTest, NamesAreReadInsideOutAndValuesAskedOnlyWhereTheyNameAnother) {
    struct Case {
        const char* name;
        const wchar_t* text;
        Names read;
        Names asked;
    };
    // In "x[[[DEEP]]]y" the value of DEEP is PTR and the value of PTR is DBPASS, so three names
    // are read. Only the first two values are asked for, since DBPASS names nothing further. NOPE
    // has no value, which leaves the outer brackets empty and adds no name.
    const Case cases[] = {
        {"Plain", L"port=80", {}, {}},
        {"One", L"port=[PORT]", {L"PORT"}, {}},
        {"Two", L"[A]:[PORT]", {L"A", L"PORT"}, {}},
        {"Nested", L"[[PTR]]", {L"PTR", L"DBPASS"}, {L"PTR"}},
        {"ThreeDeep", L"x[[[DEEP]]]y", {L"DEEP", L"PTR", L"DBPASS"}, {L"DEEP", L"PTR"}},
        {"NamePart", L"[DB[SUFFIX]]", {L"SUFFIX", L"DBPASS"}, {L"SUFFIX"}},
        {"NestedToNothing", L"[[NOPE]]", {L"NOPE"}, {L"NOPE"}},
        {"Escapes", L"[\\[]PORT[\\]] [\\abc]", {}, {}},
        {"EscapeInsideAName", L"[[\\[]]", {L"["}, {}},
        {"UnclosedOuterIsText", L"a[b [PORT] c", {}, {}},
        {"LoneClose", L"[PORT]]", {L"PORT"}, {}},
        {"Empty", L"a[]b", {}, {}},
        {"NotProperties", L"[1][~][%PATH][#File][$Comp][!File]", {}, {}},
        {"InBraces", L"{port=[PORT]}", {L"PORT"}, {}},
        {"NestedField", L"[[1]]", {}, {}},
    };
    const std::map<std::wstring, std::wstring> values = {{L"PTR", L"DBPASS"},
                                                         {L"DEEP", L"PTR"},
                                                         {L"SUFFIX", L"PASS"},
                                                         {L"PORT", L"8080"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Names asked;
        const PropertyValue valueOf = [&](const std::wstring& name) {
            asked.push_back(name);
            const auto found = values.find(name);
            // An unknown property gives empty text, as an unset one does in the installer.
            return found == values.end() ? std::wstring() : found->second;
        };
        EXPECT_EQ(PropertiesRead(c.text, valueOf), c.read);
        EXPECT_EQ(asked, c.asked);
    }
}

}  // namespace
}  // namespace linemender
