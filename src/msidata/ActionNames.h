// The names of the kit's custom actions, as its CustomAction and sequence rows spell them: the
// logger writes under them, the immediate action schedules the deferred ones by them, and
// linemend check looks for their rows.
#pragma once

namespace linemender::ActionName {

inline constexpr wchar_t Install[] = L"QZ_LinemenderInstall";
inline constexpr wchar_t Config[] = L"QZ_LinemenderConfig";
inline constexpr wchar_t Rollback[] = L"QZ_LinemenderRollback";
inline constexpr wchar_t Commit[] = L"QZ_LinemenderCommit";

// The deferred ones in the order the immediate action schedules them: rollback and commit go
// first, so that a configuration action already scheduled always has them.
inline constexpr const wchar_t* Deferred[] = {Rollback, Commit, Config};

}  // namespace linemender::ActionName
