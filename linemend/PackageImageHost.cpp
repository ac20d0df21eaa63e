// The host side of PackageImage: this build runs on the stand-in platform, which has neither the
// installer's streams nor cabinets, so it refuses rather than check files it could not unpack.
#include "PackageImage.h"

namespace linemender::check {

PackageImage::~PackageImage() = default;

bool PackageImage::Unpack(const std::wstring& package, std::wstring& reason) {
    reason = L"cannot unpack the files of " + package +
             L": this build of linemend has no installer to read cabinets with; --from-package needs "
             L"Linemend.exe, on Windows or under Wine";
    return false;
}

}  // namespace linemender::check
