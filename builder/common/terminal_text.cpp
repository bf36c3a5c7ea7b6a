/*
 * Makes text harmless to a terminal while leaving readable characters alone. Writes to a wrapped
 * stream gather in pending_, and a line end, a full buffer or a flush sends them through
 * terminalSafe to the stream's own buffer. A character still incomplete at the end waits for its
 * remaining bytes, and is escaped byte by byte if the buffer is destroyed first.
 */
#include "builder/common/terminal_text.h"

#include <cstdio>
#include <ostream>

#include "builder/common/utf8.h"

namespace builder {
namespace {

void appendHex(std::string& out, const char* form, unsigned value) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, form, value);
  out += escaped;
}

// Long enough that a line is one write to the terminal; a longer one goes
// out in parts.
constexpr std::size_t kPassOnAt = 4096;

}  // namespace

std::string terminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Sequence sequence = nextUtf8Sequence(text.substr(at));
    const auto lead = static_cast<unsigned char>(text[at]);
    if (!sequence.valid) {
      for (std::size_t i = 0; i < sequence.length; ++i)
        appendHex(out, "\\x%02x", static_cast<unsigned char>(text[at + i]));
    } else if (sequence.length == 1 && (lead < 0x20 || lead == 0x7f) && lead != '\n' && lead != '\t') {
      appendHex(out, "\\x%02x", lead);
    } else if (sequence.length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      appendHex(out, "\\u%04x", static_cast<unsigned char>(text[at + 1]));
    } else {
      out.append(text.substr(at, sequence.length));
    }
    at += sequence.length;
  }
  return out;
}

TerminalSafeBuffer::~TerminalSafeBuffer() {
  const std::lock_guard lock(mutex_);
  passOn(true);
  target_->pubsync();
}

// The caller must hold mutex_.
bool TerminalSafeBuffer::passOn(bool all) {
  std::size_t whole = pending_.size();
  if (!all) {
    // A character cut off can only be one of the last three bytes.
    for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
      // With "a" E3 81 pending, 81 is skipped as a continuation byte and E3 proves truncated, so
      // "a" goes out and two bytes stay.
      const std::size_t at = pending_.size() - back;
      if ((static_cast<unsigned char>(pending_[at]) & 0xC0) == 0x80) continue;
      if (nextUtf8Sequence(std::string_view(pending_).substr(at)).truncated) whole = at;
      break;
    }
  }
  const std::string safe = terminalSafe(std::string_view(pending_).substr(0, whole));
  // Erased before the write, so text the target refuses is dropped, not retried.
  pending_.erase(0, whole);
  return target_->sputn(safe.data(), std::streamsize(safe.size())) == std::streamsize(safe.size());
}

TerminalSafeBuffer::int_type TerminalSafeBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  // No put area is set, so single characters arrive here. The lock is left to xsputn, since
  // locking a std::mutex twice in one thread is undefined.
  return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize TerminalSafeBuffer::xsputn(const char* s, std::streamsize n) {
  const std::lock_guard lock(mutex_);
  pending_.append(s, std::size_t(n));
  if ((pending_.size() >= kPassOnAt || pending_.find('\n') != std::string::npos) && !passOn(false)) return 0;
  return n;
}

int TerminalSafeBuffer::sync() {
  const std::lock_guard lock(mutex_);
  if (!passOn(false)) return -1;
  return target_->pubsync();
}

TerminalSafeStream::TerminalSafeStream(std::ostream& stream)
    : stream_(stream), own_(stream.rdbuf()), safe_(own_) {
  stream_.rdbuf(&safe_);
}

// `stream` must outlive this object. The flush has to run while safe_ is still in place; safe_ is
// destroyed after this body and writes any remainder straight to own_.
TerminalSafeStream::~TerminalSafeStream() {
  stream_.flush();
  stream_.rdbuf(own_);
}

}  // namespace builder
