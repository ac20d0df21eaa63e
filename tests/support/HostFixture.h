// Base fixture for tests on the stand-in platform: a clean platform, a fresh logger, and a private
// host folder mapped as drive C: for the test's files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "standin/control.h"

namespace linemender::testing {

class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Files addressed by their Windows paths (C:\... lies in the test's own folder).
    void WriteBytes(const std::wstring& windowsPath, std::string_view bytes);
    std::string ReadBytes(const std::wstring& windowsPath);
    bool Exists(const std::wstring& windowsPath);
    void MakeFolder(const std::wstring& windowsPath);

    std::filesystem::path root_;
};

}  // namespace linemender::testing
