// --from-package in the host build: the stand-in has no cabinets, so the check refuses plainly
// (status 3, one error naming the package) and runs nothing, rather than pass over no files.
#include "PackageCheck.h"

#include <nlohmann/json.hpp>

#include "CommandLine.h"
#include "KitPackage.h"
#include "support/InstallerFixture.h"

namespace linemender::testing {
namespace {

class PackageCheckTest : public InstallerTest {
protected:
    void SetUp() override {
        InstallerTest::SetUp();
        MakeFolder(L"C:\\pkg");
        MakeFolder(L"C:\\sample");
        // Holds the text the default rule looks for, so the empty list of sets expected below
        // comes from the refusal and not from a sample without a match.
        WriteBytes(L"C:\\sample\\app.ini", "port=80\r\n");
        KitPackage().Save(session_, L"C:\\pkg\\app.msi");
    }
};

// The second case gives a sample folder for INSTALLDIR, the directory of the package's one set,
// and still expects the same refusal: --dir does not make up for files that cannot be unpacked.
TEST_F(PackageCheckTest, HostBuildRefusesToUnpackAndRunsNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
    };
    const Case cases[] = {
        {"Alone", {}},
        {"WithSampleFolder", {"--dir", "INSTALLDIR=C:\\sample"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"linemend", "check", "C:\\pkg\\app.msi", "--from-package", "--json"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const check::ToolResult result = check::RunLinemend(arguments);
        EXPECT_EQ(result.Status, check::ExitStatus::Unreadable);
        // parse throws on output that is not JSON, which fails the test, so stray text in Out
        // would show up here.
        const nlohmann::json document = nlohmann::json::parse(result.Out);
        ASSERT_EQ(document["findings"].size(), 1u);
        EXPECT_EQ(document["findings"][0]["level"], "error");
        EXPECT_EQ(document["findings"][0]["reason"],
                  "cannot unpack the files of C:\\pkg\\app.msi: this build of linemend has no installer to read "
                  "cabinets with; --from-package needs Linemend.exe, on Windows or under Wine");
        // The document is const, so looking up a key does not create it: a refusal still has to
        // write "sets", as an empty list.
        EXPECT_TRUE(document["sets"].empty()) << result.Out;
    }
}

}  // namespace
}  // namespace linemender::testing
