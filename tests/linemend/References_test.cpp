// The references the installer formats in a pattern, read as the installer reads them.
#include "References.h"

#include <gtest/gtest.h>

namespace linemender::check {
namespace {

TEST(ReferencesTest, FindsWhatTheInstallerWouldFormat) {
    struct Case {
        const char* name;
        std::wstring text;
        std::vector<std::wstring> found;  // kind letter (P, E, I) and name
    };
    const Case cases[] = {
        {"Property", L"port=[PORT]", {L"P:PORT"}},
        {"SeveralInOrder",
         L"[A]-[%TEMP]-[#File]-[!File]-[$Comp]",
         {L"P:A", L"E:TEMP", L"I:File", L"I:File", L"I:Comp"}},
        {"EscapesAreNoReferences", L"[\\[]x[\\]] [\\a]", {}},
        {"NulAndFieldsAreNoReferences", L"[~][1][23]", {}},
        {"InnermostBracketsOnly", L"[[A]]", {L"P:A"}},
        {"UnclosedBracket", L"[A", {}},
        {"EmptyBracketsAndLonePrefixes", L"[][%][#]", {}},
        {"RegexClassIsReadAsAProperty", L"[0-9]+", {L"P:0-9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::wstring> got;
        for (const Reference& reference : FindReferences(c.text)) {
            const wchar_t kind = reference.Kind == ReferenceKind::Property      ? L'P'
                                 : reference.Kind == ReferenceKind::Environment ? L'E'
                                                                                : L'I';
            got.push_back(std::wstring{kind, L':'} + reference.Name);
        }
        EXPECT_EQ(got, c.found);
    }
}

TEST(ReferencesTest, KeepsTheTextAsWritten) {
    const std::vector<Reference> found = FindReferences(L"a[%Path]b");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Text, L"[%Path]");
}

}  // namespace
}  // namespace linemender::check
