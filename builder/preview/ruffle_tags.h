#pragma once
// What the preview server adds to a preview page on its way to the browser:
// the Flash emulator's script and its settings, and the player scaled to the
// window. The page file on disk is never changed; only the response carries
// the addition.

#include <string>
#include <string_view>

namespace builder::preview {

// The style and script that show the page's player (its 240 x 253 stage)
// scaled to fit the browser window, aspect kept, with crisp pixels; the keys
// "+" and "-" zoom it and "0" fits it again, remembered for the session.
std::string fitTags();

// fitTags(), then the script tags that load the emulator from `scriptUrl`
// and set it up for a preview: canvas renderer, no splash screen, playing at
// once, links followed in the same tab.
std::string ruffleTags(std::string_view scriptUrl);

// `page` with ruffleTags(scriptUrl) inserted before its first "<body" tag
// (any letter case), or in front of everything when it has none.
std::string withRuffle(std::string_view page, std::string_view scriptUrl);

}  // namespace builder::preview
