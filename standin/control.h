// Stands in for Windows in the host build.
// Test control of the stand-in platform: set up installer sessions, databases, files, registry and
// atoms, look at what the library did, and make any stand-in call fail. Only tests include this.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "standin/hostapi.h"

namespace standin {

// Puts the whole stand-in back to its first state: no sessions, handles, files mapped but the
// default Z: drive, empty registry, no atoms, no faults, no captured calls.
void ResetPlatform();

// ---------------------------------------------------------------------------------------------
// Fault injection. A fault names a stand-in function ("ReadFile", "MsiDoActionW", ...) and,
// optionally, a subject: the path for file calls (for calls on a handle, the path the handle was
// opened with, as given to CreateFileW; a long-path prefix "\\?\" on either side is not part of
// the subject, so a test names a file one way however the library spells it), the property, action, component or query text for
// installer calls, the value name for registry value calls and the subkey path for key calls,
// the module name for LoadLibraryW. A failing call returns its documented failure value and sets
// the last error to `error` (0 means the function's natural code, such as ERROR_ACCESS_DENIED).
struct Fault {
    std::string function;
    std::wstring subject;  // empty: any subject
    int nth = 1;           // fail the nth matching call from now (1 = the next one)
    bool every = false;    // fail every matching call from the nth on
    std::uint32_t error = 0;
};
void InjectFault(const Fault& fault);
// The nth call of the function from now fails.
void FailNthCall(const std::string& function, int nth = 1, std::uint32_t error = 0);
// Every call of the function on that subject fails.
void FailCallsOn(const std::string& function, const std::wstring& subject, std::uint32_t error = 0);
void ClearFaults();
// How many times a function was called since the last reset (failed calls included).
int CallCount(const std::string& function);
// Every function called since the last reset, with its count (failed calls included).
std::map<std::string, int> CallCounts();
// Runs the hook once, after the nth call of the function from now: before the stand-in's next
// call, which is the first moment the library could see what the hook changed. A race is staged
// so: the hook swaps a folder for a link between the library's check and its use. Calls the hook
// itself makes are not counted, fail by no fault and run no hook.
void AfterNthCall(const std::string& function, int nth, std::function<void()> hook);
// The nth call of the function from now raises what raise throws instead of answering, once. No
// Windows call raises: this brings a failure of any kind into the library operation that made the
// call, so a test reaches how that operation's catch handles each kind. The call is counted.
void RaiseOnNthCall(const std::string& function, int nth, std::function<void()> raise);

// ---------------------------------------------------------------------------------------------
// Installer. Fault subjects beyond those above: calls on a view name the query text the view was
// opened with, MsiFormatRecordW names the record's field 0; record calls, MsiGetMode,
// MsiGetActiveDatabase, MsiProcessMessage and MsiCloseHandle have none. Handle numbers are never
// reused, so a closed handle stays invalid.
using FieldValue = std::variant<std::monostate, std::wstring, int>;  // null, text, integer

struct CapturedMessage {
    INSTALLMESSAGE type;             // the full message type passed, icon bits included
    std::vector<FieldValue> fields;  // fields 0..n of the record
    std::wstring text;               // the line as the installer would log it (field 0 formatted,
                                     // or the Error table template for an error with field 0 empty)
};

struct ScheduledAction {
    std::wstring name;
    std::wstring data;  // the value the property of the action's name held when it was scheduled
};

struct ColumnSpec {
    std::wstring name;
    std::wstring type;  // installer column type: "s72", "S255", "L64", "i2", "I4", "v0", "j4", ...
};

// A new session with its own empty database. Properties are empty, run mode immediate.
// The installer calls made since the last reset, by function, split by where a custom action's
// call runs: records live in the action's own process (creating, reading and setting them, and
// closing a handle, which this stand-in counts there whatever the handle), every other installer
// call goes to the installer's process and back, which is what an installation waits for.
struct InstallerCalls {
    std::map<std::string, int> roundTrips;
    std::map<std::string, int> local;
};
InstallerCalls InstallerCallCounts();

MSIHANDLE CreateSession();
void SetProperty(MSIHANDLE session, const std::wstring& name, const std::wstring& value);
std::wstring GetProperty(MSIHANDLE session, const std::wstring& name);
void SetComponentState(MSIHANDLE session, const std::wstring& component, INSTALLSTATE installed, INSTALLSTATE action);
void SetDeferred(MSIHANDLE session, bool deferred);  // MsiGetMode(MSIRUNMODE_SCHEDULED)
// Names of actions the package defines; MsiDoActionW fails (ERROR_FUNCTION_NOT_CALLED) for others.
// A new session defines QZ_LinemenderRollback, QZ_LinemenderCommit and QZ_LinemenderConfig.
void DefineAction(MSIHANDLE session, const std::wstring& action);
std::vector<ScheduledAction> ScheduledActions(MSIHANDLE session);
std::vector<CapturedMessage> Messages(MSIHANDLE session);
void ClearMessages(MSIHANDLE session);
// The user cancels the installation at the nth progress or action data message the session
// receives from now (1: the next one): that message and every progress and action data message
// after it answer IDCANCEL, as the installer answers them once its Cancel button was pressed.
// Without this (a quiet installation), such messages answer 0.
void CancelAtProgressMessage(MSIHANDLE session, int nth);
// The text of every captured INSTALLMESSAGE_INFO message, in order.
std::vector<std::wstring> LogLines(MSIHANDLE session);
// The session's installation log as the installer writes it, in order: a PROPERTY CHANGE line for
// each change MsiSetPropertyW makes, "Doing action: NAME" for each action MsiDoActionW schedules,
// the script operation of a deferred action started below, and the text of every message but
// the progress messages (an action data message is its action's ActionText template formatted
// with the record, or the record's fields when there is no template). A
// property listed in MsiHiddenProperties when it changes has its values written as ten
// asterisks; setup through SetProperty is not logged.
std::vector<std::wstring> InstallerLog(MSIHANDLE session);
// Starts a scheduled deferred action as the installer does when the script runs: a new deferred
// session on the package's database, whose CustomActionData is the action's data and whose log
// begins with the script operation: the action's Type, Source and Target from the package's
// CustomAction table, and its CustomActionData. With the hide-target bit (0x2000) in Type, the
// Target is hidden and the CustomActionData left out. An action without a row has type 0.
MSIHANDLE StartDeferredAction(MSIHANDLE package, const ScheduledAction& action);

// Tables of the session's database.
void AddTable(MSIHANDLE session, const std::wstring& table, const std::vector<ColumnSpec>& columns);
void AddRow(MSIHANDLE session, const std::wstring& table, const std::vector<FieldValue>& values);
// A database handle on the session's database, as if the caller had opened the package itself.
// The caller owns it and closes it with MsiCloseHandle.
MSIHANDLE OpenDatabaseHandle(MSIHANDLE session);
// Installer handles open now: records, views, databases and package sessions not yet closed (the
// sessions tests create are not counted).
int OpenHandleCount();

// Saves a copy of the session's database as a package file at that Windows path: the file holds
// placeholder bytes, and MsiOpenDatabaseW and MsiOpenPackageExW on that path open the copy while
// the file exists. A package session gets the Property table's rows as its properties.
void SavePackage(MSIHANDLE session, const std::wstring& windowsPath);
// What [%NAME] formats to (names compared without regard to case); unset names format to nothing.
void SetEnvironmentValue(const std::wstring& name, const std::wstring& value);

// ---------------------------------------------------------------------------------------------
// Files. A Windows path maps to a host path: a drive letter to the folder set for it (Z: is / by
// default), a path without drive or leading backslash is relative to the current folder. Without
// a leading \\?\ a path is normalised as Win32 does: a name followed by a separator loses one
// trailing period, the last name every trailing period and space (GetFullPathNameW too); with
// \\?\ every name is taken exactly ("web.ini." is a file of its own) and the classic length
// limit does not apply. The stand-in keeps the read-only attribute itself.
// Entries whose name is not a valid 8.3 name have a short name (ShortName), and a path may name
// an entry by either name. Searches match the pattern against long names only, answer long names
// and leave cAlternateFileName empty; final paths hold long names as stored.
// The short name of an existing entry (its long name when that is a valid 8.3 name already, empty
// when it is missing). See ShortNames.cpp for how it is made.
std::wstring ShortName(const std::wstring& windowsPath);
void MapDrive(wchar_t letter, const std::filesystem::path& hostFolder);
void SetCurrentFolder(const std::wstring& windowsFolder);  // default: Z:\ (the host root)
std::filesystem::path HostPath(const std::wstring& windowsPath);
int OpenFileHandleCount();  // file and search handles open now

// Reparse points are host symbolic links: a junction or a directory symbolic link stands for a
// folder (attributes FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT), a file symbolic
// link for a file (FILE_ATTRIBUTE_REPARSE_POINT). Opens follow them unless
// FILE_FLAG_OPEN_REPARSE_POINT asks for the link itself. A host symbolic link the test made
// directly counts as a junction when it leads to a folder and as a file link otherwise.
enum class LinkKind { Junction, DirectorySymbolicLink, FileSymbolicLink };
// Who owns an entry, as GetSecurityInfo reports it: the three accounts Windows trusts to redirect
// a path, and an ordinary user (S-1-5-21-1-2-3-1001). An entry no test gave an owner belongs to
// Administrators, as what an elevated installer creates does.
enum class Owner { System, Administrators, TrustedInstaller, User };
// The link at linkPath names target (a Windows path, or relative to the link's folder when it is
// not rooted); target need not exist. An existing entry at linkPath is replaced.
void MakeLink(const std::wstring& linkPath, const std::wstring& target, LinkKind kind, Owner owner);
void SetOwner(const std::wstring& windowsPath, Owner owner);
// An owner that no test set reads Administrators; one the library set through SetSecurityInfo
// reads as set.
Owner EntryOwner(const std::wstring& windowsPath);
// Mount points on owned folders: the existing empty folder becomes a junction to target, keeping
// its owner and DACL, as anyone who may write the folder's data or attributes can do on Windows.
// False when the folder is missing or not empty.
bool MakeMountPoint(const std::wstring& folderPath, const std::wstring& target);

// Security descriptors. Every entry has an owner (above) and a DACL: a list of entries that allow
// or deny an account rights (ACCESS_ALLOWED_ACE_TYPE / ACCESS_DENIED_ACE_TYPE), in order, or no
// list at all, a null DACL, which grants everyone everything. An entry no test gave a DACL has
// DefaultDacl(). A file or folder the stand-in creates gets its folder's DACL as it stands (the
// folder's inheritable entries, simplified: all of them, flags as they are) and the owner
// Administrators, unless created with a descriptor of its own (NtCreateFile). SetSecurityInfo
// without PROTECTED_DACL_SECURITY_INFORMATION drops the given entries marked INHERITED_ACE and
// appends the folder's entries marked so. The stand-in runs as LocalSystem: it may set the owner
// to System or Administrators only (others: ERROR_INVALID_OWNER), and DACLs decide no open here
// (LocalSystem holds the rights it asks for), only what GetSecurityInfo reports.
enum class Account { System, Administrators, TrustedInstaller, User, Users, Everyone, OwnerRights, Other };
Account AccountOf(Owner owner);
struct AccessEntry {
    Account account = Account::Other;
    DWORD mask = 0;
    BYTE flags = 0;  // OBJECT_INHERIT_ACE, INHERIT_ONLY_ACE, INHERITED_ACE, ...
    bool allow = true;
    bool operator==(const AccessEntry&) const = default;
};
using Dacl = std::optional<std::vector<AccessEntry>>;  // nullopt: a null DACL
// System and Administrators FILE_ALL_ACCESS, Users FILE_GENERIC_READ | FILE_GENERIC_EXECUTE.
std::vector<AccessEntry> DefaultDacl();
void SetDacl(const std::wstring& windowsPath, const Dacl& dacl);
// Appends an entry allowing the account mask (a null DACL becomes the default one first).
void GrantAccess(const std::wstring& windowsPath, Account account, DWORD mask, BYTE flags = 0);
Dacl DaclOf(const std::wstring& windowsPath);
// Whether the DACL was set protected (SetSecurityInfo with PROTECTED_DACL_SECURITY_INFORMATION).
bool IsDaclProtected(const std::wstring& windowsPath);
// A second name for an existing file: both count in nNumberOfLinks.
void MakeHardLink(const std::wstring& existingPath, const std::wstring& newPath);
int SidAllocationCount();  // AllocateAndInitializeSid results not yet released with FreeSid

// ---------------------------------------------------------------------------------------------
// Registry (HKEY_CURRENT_USER).
bool RegistryKeyExists(const std::wstring& subkeyPath);
void SetRegistryDword(const std::wstring& subkeyPath, const std::wstring& name, DWORD value);
void SetRegistryString(const std::wstring& subkeyPath, const std::wstring& name, const std::wstring& value,
                       DWORD type = REG_SZ);
int OpenRegistryKeyCount();
// What a test checks after the library wrote: the value names of a key in enumeration order (none
// when the key is missing), and a string value's text without its stored terminator.
std::vector<std::wstring> RegistryValueNames(const std::wstring& subkeyPath);
std::optional<std::wstring> RegistryString(const std::wstring& subkeyPath, const std::wstring& name);

// ---------------------------------------------------------------------------------------------
// Atoms.
void AddGlobalAtom(const std::wstring& name);
void DeleteGlobalAtom(const std::wstring& name);

// ---------------------------------------------------------------------------------------------
// Modules: LoadLibraryW knows "kernel32.dll" (any case). Its two redirection functions record
// their calls and keep the calling thread's redirection state.
struct RedirectionCall {
    bool disable;          // true: Wow64DisableWow64FsRedirection, false: the revert
    std::uintptr_t value;  // disable: the state it stored; revert: the state it was given
};
void SetRedirectionExported(bool exported);  // false: GetProcAddress finds neither function
std::vector<RedirectionCall> RedirectionCalls();
bool RedirectionDisabled();  // the calling thread's state
int LoadLibraryCount();
int LoadedModuleCount();  // LoadLibraryW minus FreeLibrary

// ---------------------------------------------------------------------------------------------
// Text conversions.
// The system's ANSI code page, which GetACP answers and CP_ACP stands for: 1252 (the default) or
// 65001, UTF-8, with UTF-8's rules for flags and default characters.
void SetAnsiCodePage(UINT codePage);

// ---------------------------------------------------------------------------------------------
// System messages and message boxes.
void SetSystemMessage(DWORD code, const std::wstring& text);  // what FormatMessageW answers
void RemoveSystemMessage(DWORD code);
// FormatMessageW buffers and GetSecurityInfo descriptors not yet released with LocalFree.
int LocalAllocationCount();
struct CapturedBox {
    HWND owner;
    std::wstring text;
    std::optional<std::wstring> caption;
    UINT style;
};
std::vector<CapturedBox> MessageBoxes();
HWND ForegroundWindow();  // what GetForegroundWindow answers

}  // namespace standin
