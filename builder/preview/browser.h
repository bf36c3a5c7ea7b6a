#pragma once
// Handing an address to the user's web browser the way Linux desktop
// programs do: the commands of $BROWSER when it is set, otherwise xdg-open.

#include <string>
#include <vector>

namespace preview {

// The command lines to try, in order, for opening `url`. `browserVariable`
// is the value of $BROWSER or null: a ':'-separated list of commands, each
// split on blanks (no shell), with "%s" replaced by the address and "%%" by
// a percent sign; a command without "%s" gets the address as its last
// argument. Without $BROWSER (or with nothing usable in it): xdg-open.
std::vector<std::vector<std::string>> browserCommands(const char* browserVariable,
                                                      const std::string& url);

// Starts the first of browserCommands(getenv("BROWSER"), url) that can be
// started, without waiting for it. 0 when one started, -1 when none did.
int openInBrowser(const std::string& url);

}  // namespace preview
