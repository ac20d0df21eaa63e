// The three deferred actions: configuration edits the files, rollback undoes the edits, commit
// discards the backups. Each rebuilds its manager from the custom action data alone.
#include "actions/EntryPoint.h"
#include "actions/Exports.h"
#include "backup/BackupJournal.h"
#include "driver/TxtManager.h"
#include "msidata/CustomActionData.h"
#include "session/SessionLogger.h"

namespace linemender {
namespace {

// What Parse answers is not looked at: data that cannot be read gives empty tables.
CustomActionDataReader ParsedActionData(MSIHANDLE session) {
    CustomActionDataReader data(session);
    data.Parse();
    return data;
}

}  // namespace
}  // namespace linemender

extern "C" UINT WINAPI OnLinemenderConfig(MSIHANDLE session) {
    using namespace linemender;
    return RunEntryPoint(session, EntryFrames::Config, [](MSIHANDLE session) -> UINT {
        DebugLog(L"OnLinemenderConfig start.");
        TxtManager manager(session);
        manager.CollectData(ParsedActionData(session), Phase::Configuration);
        const UINT result = manager.ProcessUpdateSets();
        DebugLog(L"OnLinemenderConfig end.");
        return result;
    });
}

extern "C" UINT WINAPI OnLinemenderRollback(MSIHANDLE session) {
    using namespace linemender;
    return RunEntryPoint(session, EntryFrames::Rollback, [](MSIHANDLE session) -> UINT {
        DebugLog(L"OnLinemenderRollback start.");
        TxtManager manager(session);
        manager.CollectData(ParsedActionData(session), Phase::Rollback);
        manager.RollbackJournal();
        RemoveBackupJournal(manager.ProductCode);
        DebugLog(L"OnLinemenderRollback end.");
        return ERROR_SUCCESS;
    });
}

extern "C" UINT WINAPI OnLinemenderCommit(MSIHANDLE session) {
    using namespace linemender;
    return RunEntryPoint(session, EntryFrames::Commit, [](MSIHANDLE session) -> UINT {
        DebugLog(L"OnLinemenderCommit start.");
        TxtManager manager(session);
        manager.CollectData(ParsedActionData(session), Phase::Commit);
        manager.CommitCleanup();
        RemoveBackupJournal(manager.ProductCode);
        DebugLog(L"OnLinemenderCommit end.");
        return ERROR_SUCCESS;
    });
}
