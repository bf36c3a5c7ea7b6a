/*
 * Finds where a request's head ends and reads that head into a RequestHead. A caller first asks
 * headLength whether the blank line has come, then passes exactly that many bytes to
 * parseRequestHead. Parsing works on views into the caller's text, checks limits and control
 * characters before anything else, and copies out what it keeps. The first fault sets the refusal
 * status and returns at once, so the other members may then be only partly filled.
 */
#include "builder/preview/http_request.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace builder::preview {
namespace {

bool isTokenChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

bool isToken(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as much of b as a is long.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A field sent more than once reads as one list: its values joined by ", ".
void addValue(std::optional<std::string>& field, std::string_view value) {
  if (field) {
    *field += ", ";
    *field += value;
  } else {
    field.emplace(value);
  }
}

// Splits `head` into its lines without their CRLF or LF; the blank line
// that ends the head is left out.
std::vector<std::string_view> linesOf(std::string_view head) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < head.size()) {
    std::size_t end = head.find('\n', start);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(start, end - start);
    // Only one CR is taken off; a further one stays in the line and is refused as a control
    // character.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

bool hasControlCharacter(std::string_view line) {
  return std::any_of(line.begin(), line.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\t') || u == 0x7f;
  });
}

// "/path?query" or "http://authority/path?query" into the head; false for
// any other form ("*", "host:port", another scheme, a relative path).
bool readTarget(std::string_view target, RequestHead& head) {
  // The request line is cut at its first and last space, so an extra space ends up in the target
  // and is caught here.
  if (target.find_first_of(" \t") != std::string_view::npos) return false;
  std::string_view rest = target;
  static constexpr std::string_view kScheme = "http://";
  if (rest.size() >= kScheme.size() && equalsIgnoringCase(rest.substr(0, kScheme.size()), kScheme)) {
    rest.remove_prefix(kScheme.size());
    const std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
    head.absoluteForm = true;
    head.authority = std::string(rest.substr(0, end));
    rest.remove_prefix(end);
    if (rest.empty() || rest.front() != '/') {
      head.path.assign(1, '/');
      return true;
    }
  } else if (rest.empty() || rest.front() != '/') {
    return false;
  }
  head.path = std::string(rest.substr(0, std::min(rest.find_first_of("?#"), rest.size())));
  return true;
}

}  // namespace

std::size_t headLength(std::string_view received) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = received.find('\n', start);
    if (end == std::string_view::npos) return 0;
    const std::size_t length = end - start;
    // For "GET / HTTP/1.1" with CRLF CRLF the second line holds just the CR at index 16, so the
    // result is 18.
    if (length == 0 || (length == 1 && received[start] == '\r')) return end + 1;
    start = end + 1;
  }
}

RequestHead parseRequestHead(std::string_view text, const HeadLimits& limits) {
  RequestHead head;
  if (text.size() > limits.maxBytes) {
    head.refusal = 431;
    return head;
  }
  const std::vector<std::string_view> lines = linesOf(text);
  // Must come before the field count below, where size() - 1 would wrap round for an empty list.
  if (lines.empty()) {
    head.refusal = 400;
    return head;
  }
  if (lines.size() - 1 > limits.maxFields) {
    head.refusal = 431;
    return head;
  }
  for (const std::string_view line : lines) {
    if (hasControlCharacter(line)) {
      head.refusal = 400;
      return head;
    }
  }

  // METHOD SP target SP version, single spaces.
  const std::string_view requestLine = lines.front();
  const std::size_t firstSpace = requestLine.find(' ');
  const std::size_t lastSpace = requestLine.rfind(' ');
  // Equal positions mean a single space, so a request line without a version is refused.
  if (firstSpace == std::string_view::npos || firstSpace == lastSpace) {
    head.refusal = 400;
    return head;
  }
  const std::string_view method = requestLine.substr(0, firstSpace);
  const std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
  const std::string_view version = requestLine.substr(lastSpace + 1);
  if (!isToken(method) || target.empty() || !readTarget(target, head)) {
    head.refusal = 400;
    return head;
  }
  const bool versionShaped = version.size() == 8 && version.substr(0, 5) == "HTTP/" &&
                             std::isdigit(static_cast<unsigned char>(version[5])) && version[6] == '.' &&
                             std::isdigit(static_cast<unsigned char>(version[7]));
  if (!versionShaped) {
    head.refusal = 400;
    return head;
  }
  // The shape is checked before the number: "HTTP/2.0" gets 505, while "HTTP/x" has already got
  // 400.
  if (version[5] != '1') {
    head.refusal = 505;
    return head;
  }
  // An HTTP/1.0 client may not expect the connection to stay.
  head.keepAlive = version[7] != '0';
  // Methods are compared with their case, so "get" counts as Other.
  head.method = method == "GET" ? Method::Get : method == "HEAD" ? Method::Head : Method::Other;

  bool sawLength = false;
  std::string_view length;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t colon = line.find(':');
    // No folded lines, and no space between a name and its colon: either
    // would let another reader of this request see other fields.
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) {
      head.refusal = 400;
      return head;
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (equalsIgnoringCase(name, "host")) {
      // Every value is kept, even an empty or repeated one; whether the hosts are acceptable is
      // not judged here.
      head.hosts.emplace_back(value);
    } else if (equalsIgnoringCase(name, "connection")) {
      std::size_t start = 0;
      while (start <= value.size()) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        // The field is a comma-separated list, so "keep-alive, Close" ends the connection too. It
        // can only turn keepAlive off: an HTTP/1.0 client asking for keep-alive is still closed.
        if (equalsIgnoringCase(trimmed(value.substr(start, comma - start)), "close")) head.keepAlive = false;
        start = comma + 1;
      }
    } else if (equalsIgnoringCase(name, "content-length")) {
      const bool digits = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      });
      // Lengths are compared as text and never converted, so no size can overflow. A repeated "5"
      // passes, but "5" followed by "05", or the list "5, 5", is refused.
      if (!digits || (sawLength && value != length)) {
        head.refusal = 400;
        return head;
      }
      sawLength = true;
      length = value;
      // "0" and "000" both mean no body. A later field never resets hasBody, so a
      // Transfer-Encoding seen earlier still counts.
      if (value.find_first_not_of('0') != std::string_view::npos) head.hasBody = true;
    } else if (equalsIgnoringCase(name, "transfer-encoding")) {
      head.hasBody = true;
    } else if (equalsIgnoringCase(name, "if-none-match")) {
      addValue(head.conditions.ifNoneMatch, value);
    } else if (equalsIgnoringCase(name, "if-modified-since")) {
      addValue(head.conditions.ifModifiedSince, value);
    }
  }
  return head;
}

}  // namespace builder::preview
