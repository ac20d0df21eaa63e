/*
 * Unpacks the package into a temporary image, runs the ordinary check with its folders pointed
 * there, and adds what the unpacking itself showed; when unpacking fails, the report holds that
 * one error instead.
 */
#include "PackageCheck.h"

#include "FolderKeys.h"
#include "PackageImage.h"
#include "platform/FileSystem.h"

namespace linemender::check {
namespace {

Report UnreadableReport(const std::wstring& package, std::wstring reason) {
    Report report;
    report.Package = package;
    report.Unreadable = true;
    report.UnreadableReason = reason;
    // Copied into UnreadableReason just above, so it can be moved here.
    report.Add(Level::Error, L"", L"", L"", std::move(reason));
    return report;
}

void AddImageFindings(const PackageImage& image, Report& report) {
    for (const std::wstring& key : image.Missing()) {
        report.Add(Level::Warning, L"File", key, L"",
                   L"the package's file " + key + L" is in none of its media; the check ran without it");
    }
    // The image ends as RunCheckFromPackage returns, so whoever reads this note finds the folder
    // already gone.
    report.Add(Level::Note, L"", L"", L"",
               L"the package's files were unpacked into " + image.Root() +
                   L" as an administrative installation lays them out, for this check only (now removed)");
}

}  // namespace

Report RunCheckFromPackage(const CheckRequest& request) {
    const std::wstring full = FullPathName(request.Package);
    const std::wstring package = full.empty() ? request.Package : full;
    std::wstring reason;
    // Its destructor removes the unpacked folder, so the image has to outlive the RunCheck call
    // below.
    PackageImage image;
    if (!image.Unpack(package, reason)) return UnreadableReport(package, std::move(reason));
    CheckRequest withImage = request;
    withImage.Folders = WithPackageFolders(request.Folders, image.Folders());
    Report report = RunCheck(withImage);
    if (!report.Unreadable && !report.UnknownFolderKey) AddImageFindings(image, report);
    return report;
}

}  // namespace linemender::check
