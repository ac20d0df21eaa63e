// The three deferred actions: configuration edits the files, rollback undoes the edits, commit
// discards the backups. Each rebuilds its manager from the custom action data alone.
#include "TxtManager.h"
#include "actions/Exports.h"
#include "backup/BackupJournal.h"
#include "backup/RollbackCommit.h"
#include "msidata/CustomActionData.h"
#include "platform/RedirectionGuard.h"
#include "session/SessionLogger.h"

extern "C" UINT WINAPI OnLinemenderConfig(MSIHANDLE session) {
    using namespace linemender;
    SessionLogger::Instance().Attach(session, L"QZ_LinemenderConfig");
    DebugLog(L"OnLinemenderConfig start.");
    RedirectionGuard guard;
    guard.Engage();
    CustomActionDataReader data(session);
    data.Parse();
    TxtManager manager(session);
    manager.CollectData(data, Phase::Configuration);
    const UINT result = manager.ProcessUpdateSets();
    DebugLog(L"OnLinemenderConfig end.");
    return result;
}

extern "C" UINT WINAPI OnLinemenderRollback(MSIHANDLE session) {
    using namespace linemender;
    SessionLogger::Instance().Attach(session, L"QZ_LinemenderRollback");
    DebugLog(L"OnLinemenderRollback start.");
    RedirectionGuard guard;
    guard.Engage();
    CustomActionDataReader data(session);
    data.Parse();
    TxtManager manager(session);
    manager.CollectData(data, Phase::Rollback);
    for (const TargetFile& entry : ListBackupEntries(manager.ProductCode)) RollbackTxtFile(entry);
    RemoveBackupJournal(manager.ProductCode);
    DebugLog(L"OnLinemenderRollback end.");
    return ERROR_SUCCESS;
}

extern "C" UINT WINAPI OnLinemenderCommit(MSIHANDLE session) {
    using namespace linemender;
    SessionLogger::Instance().Attach(session, L"QZ_LinemenderCommit");
    DebugLog(L"OnLinemenderCommit start.");
    RedirectionGuard guard;
    guard.Engage();
    CustomActionDataReader data(session);
    data.Parse();
    TxtManager manager(session);
    manager.CollectData(data, Phase::Commit);
    manager.CommitCleanup();
    RemoveBackupJournal(manager.ProductCode);
    DebugLog(L"OnLinemenderCommit end.");
    return ERROR_SUCCESS;
}
