#pragma once
// Text put into the web edition's files from what the author typed (the
// title) or chose (the address): escaped for where it lands, so that no
// title can end a string, a tag or an attribute early, or run a script.
// Bytes that are not UTF-8 (a folder's or a frame's name in another
// encoding) become U+FFFD in both, so that the files stay text that strict
// parsers accept.

#include <string>

namespace builder {

// `text` as a JSON string, quotes included: '"', '\' and the control
// characters escaped, UTF-8 kept as it is.
std::string jsonString(const std::string& text);

// `text` for HTML text or a quoted attribute value: '&', '<', '>', '"' and
// '\'' as character references; line ends, tabs and other control
// characters as a space, since a title is one line.
std::string htmlEscaped(const std::string& text);

}  // namespace builder
