#include <gtest/gtest.h>

#include "standin/StandInTestSupport.h"

namespace standin::testing {
namespace {

using MessageBoxesTest = StandInTest;

TEST_F(MessageBoxesTest, BoxIsCapturedWithOwnerTextCaptionAndStyle) {
    const HWND owner = GetForegroundWindow();
    EXPECT_EQ(owner, standin::ForegroundWindow());
    EXPECT_NE(owner, nullptr);
    EXPECT_EQ(MessageBoxW(owner, L"Failed.", nullptr, MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, L"Second", L"Caption", MB_ICONWARNING), IDOK);
    const auto boxes = standin::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_EQ(boxes[0].text, L"Failed.");
    EXPECT_FALSE(boxes[0].caption.has_value());
    EXPECT_EQ(boxes[0].style, MB_ICONERROR);
    EXPECT_EQ(boxes[1].caption, L"Caption");
    standin::ResetPlatform();
    EXPECT_TRUE(standin::MessageBoxes().empty());
}

TEST_F(MessageBoxesTest, InjectedFailureShowsNothing) {
    standin::FailNthCall("MessageBoxW");
    EXPECT_EQ(MessageBoxW(nullptr, L"Lost", nullptr, MB_OK), 0);
    EXPECT_TRUE(standin::MessageBoxes().empty());
    standin::FailNthCall("GetForegroundWindow");
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

}  // namespace
}  // namespace standin::testing
