// The references the installer resolves when it formats a pattern: [PROPERTY], [%ENV], [#file],
// [!file], [$component], with [\x], [~] and [n] needing nothing from the package.
#pragma once

#include <string>
#include <vector>

namespace linemender::check {

enum class ReferenceKind {
    Property,     // [NAME]
    Environment,  // [%NAME]: the environment of the machine that installs
    Installation  // [#file], [!file], [$component]: known only once files and components are placed
};

struct Reference {
    ReferenceKind Kind = ReferenceKind::Property;
    std::wstring Name;  // without its prefix character
    std::wstring Text;  // as written, brackets included
};

// Every reference of the text in the order written, as the installer reads them: the innermost
// brackets, [\x] an escape of one character; text that would only form a reference after an inner
// one is replaced is not a reference of its own.
std::vector<Reference> FindReferences(const std::wstring& text);

}  // namespace linemender::check
