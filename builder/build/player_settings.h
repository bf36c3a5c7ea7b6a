#pragma once
// The two download addresses of the Flash Player that every preview page
// names: the ActiveX cabinet for the object element and the download page
// for the embed element. Change them here and nowhere else.

namespace builder::settings {

inline constexpr const char* kPlayerCabinetAddress =
    "https://download.macromedia.com/pub/shockwave/cabs/flash/swflash.cab";
inline constexpr const char* kPlayerDownloadAddress = "https://www.adobe.com/go/getflashplayer";

}  // namespace builder::settings
