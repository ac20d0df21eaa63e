// `linemend check --from-package`: the check run over the files the package itself installs,
// unpacked for the check into a temporary folder (PackageImage) that is gone when it returns.
#pragma once

#include "Check.h"

namespace linemender::check {

// Each Directory key's folder comes from the package unless request.Folders names the key. Beside
// RunCheck's findings: a note of where the files were unpacked, a warning for each of the
// package's files its media lack. Unreadable when the package cannot be unpacked.
Report RunCheckFromPackage(const CheckRequest& request);

}  // namespace linemender::check
