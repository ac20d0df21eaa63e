// Source lines the driver's errors are logged with: where each is raised, and where each catching
// operation turns a platform failure into an error. Authors and support read them in logs, so
// they are ids now, frozen whatever the code around them becomes.
#pragma once

#include <cstdint>

namespace linemender::SourceLine {
inline constexpr std::uint32_t ProcessUpdateSets = 150;
inline constexpr std::uint32_t SetFolderRefused = 218;
inline constexpr std::uint32_t ProcessUpdateSet = 221;
inline constexpr std::uint32_t InvalidFileName = 235;
inline constexpr std::uint32_t TargetRefused = 238;
inline constexpr std::uint32_t ReadFailed = 241;
inline constexpr std::uint32_t RuleFailed = 264;
inline constexpr std::uint32_t BackupFailed = 270;
inline constexpr std::uint32_t CreateFailed = 282;
inline constexpr std::uint32_t WriteFailed = 291;
inline constexpr std::uint32_t UpdateTargetFile = 294;
}  // namespace linemender::SourceLine
