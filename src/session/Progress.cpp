#include "session/Progress.h"

#include <algorithm>
#include <limits>

#include "session/MsiRecord.h"

namespace linemender {
namespace {

constexpr std::int64_t kMostTicks = std::numeric_limits<std::int32_t>::max();

// Field 3 of an action info record: 1, each action data message moves the bar by field 2.
constexpr int kTicksByActionData = 1;

}  // namespace

std::int32_t ConfigurationTicks(std::size_t updateSets) {
    if (updateSets > static_cast<std::size_t>(kMostTicks / kTicksPerUpdateSet)) {
        return static_cast<std::int32_t>(kMostTicks);
    }
    return static_cast<std::int32_t>(static_cast<std::int64_t>(updateSets) * kTicksPerUpdateSet);
}

std::int32_t ShareOfTicks(std::int32_t total, std::size_t index, std::size_t count) {
    if (total <= 0 || index >= count) return 0;
    // Each part ends where its share of the whole does, so rounding never gains or loses a tick.
    // total * parts / count, without the product: the remainder's share stays below count * count.
    const std::uint64_t whole = static_cast<std::uint64_t>(total) / count;
    const std::uint64_t rest = static_cast<std::uint64_t>(total) % count;
    const auto end = [&](std::uint64_t parts) { return whole * parts + rest * parts / count; };
    return static_cast<std::int32_t>(end(index + 1) - end(index));
}

bool NamesFile(std::size_t index, std::size_t count) {
    if (index >= count) return false;
    if (count <= kNamesPerSet || index == 0) return true;
    // The hundredth a file falls in, as a whole number; a name where it changes.
    const auto part = [count](std::uint64_t i) { return i * kNamesPerSet / count; };
    return part(index) != part(index - 1);
}

bool AddProgressTicks(MSIHANDLE session, std::int32_t ticks) {
    if (ticks <= 0) return true;
    const MsiHandle record = MakeRecord({ProgressKind::ProgressAddition, ticks});
    return MsiProcessMessage(session, INSTALLMESSAGE_PROGRESS, record.Get()) != IDCANCEL;
}

bool ProgressReporter::StartFiles(std::int32_t ticks, std::size_t count) {
    count_ = count;
    const auto names = static_cast<std::int64_t>(std::min(count, kNamesPerSet));
    const std::int64_t all = std::max<std::int32_t>(ticks, 0);
    const std::int64_t perName = names == 0 ? 0 : all / names;
    restOfTicks_ = static_cast<std::int32_t>(all - perName * names);
    const MsiHandle record = MakeRecord({ProgressKind::ActionInfo, static_cast<int>(perName), kTicksByActionData});
    return Send(INSTALLMESSAGE_PROGRESS, record.Get());
}

bool ProgressReporter::NextFile(std::size_t index, const std::wstring& path) {
    if (cancelled_) return false;
    return !NamesFile(index, count_) || ShowFile(path);
}

bool ProgressReporter::FinishFiles() {
    const std::int32_t rest = restOfTicks_;
    restOfTicks_ = 0;
    return Advance(rest);
}

bool ProgressReporter::ShowFile(const std::wstring& path) {
    const MsiHandle record = MakeRecord({path});
    return Send(INSTALLMESSAGE_ACTIONDATA, record.Get());
}

bool ProgressReporter::Advance(std::int32_t ticks) {
    if (ticks <= 0) return !cancelled_;
    const MsiHandle record = MakeRecord({ProgressKind::ProgressReport, ticks, 0});
    return Send(INSTALLMESSAGE_PROGRESS, record.Get());
}

bool ProgressReporter::Send(INSTALLMESSAGE kind, MSIHANDLE record) {
    if (cancelled_) return false;
    if (MsiProcessMessage(session_, kind, record) == IDCANCEL) cancelled_ = true;
    return !cancelled_;
}

}  // namespace linemender
