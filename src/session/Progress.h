// The installer's progress bar and action text during the configuration: the immediate action
// adds the ticks of the work it schedules to the bar's total, the configuration action moves the
// bar by exactly those ticks as it names the files it examines, every one in a set of up to
// kNamesPerSet files and one in each hundredth of a larger set. The user's cancel arrives as
// the answer IDCANCEL to any of these messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/winapi.h"

namespace linemender {

// The fixed share of the progress bar each update set the configuration runs takes: about what
// installing 100 KB of files takes. The immediate action cannot count the files, which are found
// only when the configuration runs (the package's own are not even on disk yet).
inline constexpr std::int64_t kTicksPerUpdateSet = 100000;

// Each message is a round trip to the installer's process (about a millisecond under Wine, more
// than examining a small file), so a large set names one file in each hundredth of itself: the bar
// still moves in steps of a hundredth and a cancel is seen within a hundredth of the set.
inline constexpr std::size_t kNamesPerSet = 100;

// Whether the index-th of a set's count files is named: each one of a set of up to kNamesPerSet
// files, else the first of each hundredth of the set (the first file always).
bool NamesFile(std::size_t index, std::size_t count);

// Field 1 of an INSTALLMESSAGE_PROGRESS record: what the record says.
namespace ProgressKind {
constexpr int ActionInfo = 1;        // field 2: ticks per action data message, field 3: 1 to use them
constexpr int ProgressReport = 2;    // field 2: ticks the bar moves now
constexpr int ProgressAddition = 3;  // field 2: ticks added to the bar's total
}  // namespace ProgressKind

// The ticks a configuration of that many update sets adds to the total; at most what a record's
// integer field holds.
std::int32_t ConfigurationTicks(std::size_t updateSets);

// Part index of count equal parts of total, as whole ticks: the parts of one total always add up
// to it exactly. Zero when count is zero or index is not below it.
std::int32_t ShareOfTicks(std::int32_t total, std::size_t index, std::size_t count);

// Adds ticks to the progress bar's total, from an immediate action (nothing for zero ticks).
// False when the user cancelled.
bool AddProgressTicks(MSIHANDLE session, std::int32_t ticks);

// The progress messages of one deferred action. Every call answers false once the user has
// cancelled, and sends nothing more; a message the installer did not take is no cancel.
class ProgressReporter {
public:
    explicit ProgressReporter(MSIHANDLE session) : session_(session) {}

    // Announces a run of count files that share ticks: from now on each action data message moves
    // the bar by the ticks of one name, an equal part of them (a file's in a run of up to
    // kNamesPerSet files, a hundredth's in a larger one).
    bool StartFiles(std::int32_t ticks, std::size_t count);
    // The file examined next, the index-th of the run: named when NamesFile says so, which moves
    // the bar by its name's ticks; otherwise passed without a message.
    bool NextFile(std::size_t index, const std::wstring& path);
    // The end of the run: moves the bar by the ticks its names did not.
    bool FinishFiles();
    // The action data of a file: field 1 is its path, for the ActionText template.
    bool ShowFile(const std::wstring& path);
    // Moves the bar by that many ticks; nothing to send for none.
    bool Advance(std::int32_t ticks);

    bool Cancelled() const { return cancelled_; }

private:
    bool Send(INSTALLMESSAGE kind, MSIHANDLE record);

    MSIHANDLE session_ = 0;
    bool cancelled_ = false;
    std::size_t count_ = 0;         // the run's files
    std::int32_t restOfTicks_ = 0;  // the run's ticks its names do not move
};

}  // namespace linemender
