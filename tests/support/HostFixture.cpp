#include "support/HostFixture.h"

#include <fstream>
#include <iterator>
#include <random>

#include "session/SessionLogger.h"

namespace linemender::testing {

void HostTest::SetUp() {
    standin::ResetPlatform();
    SessionLogger::Instance().OnLoadNotification();
    std::random_device random;
    root_ = std::filesystem::temp_directory_path() /
            ("linemender-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(root_);
    standin::MapDrive(L'C', root_);
}

void HostTest::TearDown() {
    standin::ResetPlatform();
    SessionLogger::Instance().OnLoadNotification();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void HostTest::WriteBytes(const std::wstring& windowsPath, std::string_view bytes) {
    const std::filesystem::path path = standin::HostPath(windowsPath);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string HostTest::ReadBytes(const std::wstring& windowsPath) {
    std::ifstream in(standin::HostPath(windowsPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool HostTest::Exists(const std::wstring& windowsPath) {
    return std::filesystem::exists(standin::HostPath(windowsPath));
}

void HostTest::MakeFolder(const std::wstring& windowsPath) {
    std::filesystem::create_directories(standin::HostPath(windowsPath));
}

}  // namespace linemender::testing
