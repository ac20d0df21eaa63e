// Arguments in the wrong place are named, with where they belong; arguments in their places are not.
#include "ArgumentHints.h"

#include <gtest/gtest.h>

namespace linemender::testing {
namespace {

// Feeds argument lists, without the program name in front, to check::MisplacedArgument and
// compares the hint it returns with the whole expected sentence. The first five rows expect an
// empty hint: an equals sign in a package path or in a --prop value must not make it a sample
// folder, and neither help nor a lone package counts as misplaced.
TEST(ArgumentHintsTest, MisplacedArgumentsAreNamedWithWhereTheyBelong) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string hint;  // empty: nothing misplaced
    };
    // Order decides between two bare arguments: in TwoPackages the first, C:\s, is held to be the
    // package although app.msi follows. After --dir, app.MSI must be recognised as a package
    // despite its upper-case extension.
    const Case cases[] = {
        {"InPlace", {"check", "app.msi", "--dir", "INSTALLDIR=C:\\s", "--prop", "A=1", "--hidden", "A"}, ""},
        {"PackagePathHoldingEquals", {"check", "C:\\a=b\\app.msi"}, ""},
        {"PropValueLikeAFolder", {"check", "app.msi", "--prop", "A=B"}, ""},
        {"Help", {"check", "--help"}, ""},
        {"NoCommand", {"app.msi"}, ""},
        {"CommandSecond",
         {"app.msi", "check"},
         "the command comes first: linemend check PACKAGE [--dir KEY=FOLDER ...]"},
        {"FolderWithoutDir",
         {"check", "app.msi", "INSTALLDIR=C:\\s"},
         "INSTALLDIR=C:\\s is a sample folder: give it as --dir INSTALLDIR=C:\\s"},
        {"FolderBeforePackage",
         {"check", "INSTALLDIR=C:\\s", "app.msi"},
         "INSTALLDIR=C:\\s is a sample folder: give it as --dir INSTALLDIR=C:\\s"},
        {"PackageAfterDir",
         {"check", "--dir", "app.MSI"},
         "--dir takes KEY=FOLDER, a sample folder; the package app.MSI is given without an option"},
        {"DirWithoutKey",
         {"check", "app.msi", "--dir", "C:\\s"},
         "--dir takes KEY=FOLDER, not \"C:\\s\": the directory key the folder stands for comes first"},
        {"TwoPackages",
         {"check", "C:\\s", "app.msi"},
         "check takes one package, C:\\s; a sample folder is given as --dir KEY=FOLDER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check::MisplacedArgument(c.arguments), c.hint);
    }
}

}  // namespace
}  // namespace linemender::testing
