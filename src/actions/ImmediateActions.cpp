#include "actions/EntryPoint.h"
#include "actions/Exports.h"
#include "msidata/ActionNames.h"
#include "msidata/Collection.h"
#include "msidata/CustomActionData.h"
#include "msidata/HiddenProperties.h"
#include "msidata/RowSelection.h"
#include "session/Progress.h"
#include "session/SessionLogger.h"

namespace linemender {
namespace {

// The sets the configuration action will run from this data, so that the ticks added to the
// progress bar are the ticks it moves.
std::size_t ScheduledUpdateSets(const std::wstring& text) {
    CustomActionDataReader data = CustomActionDataReader::FromText(text);
    data.Parse();
    return CountUpdateSets(data);
}

}  // namespace

bool ScheduleDeferredAction(MSIHANDLE session, const std::wstring& name, const std::wstring& data) {
    if (MsiSetPropertyW(session, name.c_str(), data.c_str()) != ERROR_SUCCESS) return false;
    if (MsiDoActionW(session, name.c_str()) != ERROR_SUCCESS) return false;
    if (MsiSetPropertyW(session, name.c_str(), L"") != ERROR_SUCCESS) return false;
    return true;
}

}  // namespace linemender

extern "C" UINT WINAPI OnLinemenderInstall(MSIHANDLE session) {
    using namespace linemender;
    return RunEntryPoint(session, EntryFrames::Install, [](MSIHANDLE session) -> UINT {
        DebugLog(L"OnLinemenderInstall start.");
        HiddenPropertyWatch hidden(session);
        const std::wstring text = BuildDataText(session, hidden.Watching(SelectByComponentStateAskingOnce()));
        // The installer logs each property change with its value unless the property is hidden.
        if (hidden.Seen() &&
            !ListAsHidden(session, {std::begin(ActionName::Deferred), std::end(ActionName::Deferred)})) {
            return ERROR_INSTALL_FAILURE;
        }
        if (!AddProgressTicks(session, ConfigurationTicks(ScheduledUpdateSets(text)))) return ERROR_INSTALL_USEREXIT;
        for (const wchar_t* action : ActionName::Deferred) {
            if (!ScheduleDeferredAction(session, action, text)) return ERROR_INSTALL_FAILURE;
        }
        DebugLog(L"OnLinemenderInstall end.");
        return ERROR_SUCCESS;
    });
}

// Carries every row of both tables, for deferred actions called directly in the same session.
extern "C" UINT WINAPI TestLinemendDataReader(MSIHANDLE session) {
    using namespace linemender;
    return RunEntryPoint(session, EntryFrames::DataReader, [](MSIHANDLE session) -> UINT {
        DebugLog(L"TestLinemendDataReader start.");
        const std::wstring text = BuildDataText(session, RowFilter());
        MsiSetPropertyW(session, kCustomActionDataProperty, text.c_str());
        DebugLog(L"TestLinemendDataReader end.");
        return ERROR_SUCCESS;
    });
}
