#pragma once
// Text on its way to a terminal. A frame's or a folder's name is the
// author's bytes, and a terminal obeys the control characters among them:
// ESC sequences set the window's title, clear the screen or rewrite what
// was shown, CR and backspace overwrite a line, and C1 codes (U+0080 to
// U+009F, or their single bytes where the terminal is not in UTF-8) start
// sequences of their own. The programs show such names, never obey them.

#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>

namespace builder {

// `text` with every control character but line end and tab written out as
// "\xHH" (C0 and DEL) or "\uHHHH" (C1), and each byte that is not part of
// well-formed UTF-8 as "\xHH"; everything else as it is.
std::string terminalSafe(std::string_view text);

// A stream buffer that passes what is written to it on to `target` through
// terminalSafe. A character split between two writes is held back until it
// is whole, so that escaping never depends on how the text was written out.
// Threads may write to it at once, as they may to std::cerr's own buffer
// (the build's worker threads trace there). TerminalSafeStream puts one in
// front of a stream.
class TerminalSafeBuffer : public std::streambuf {
 public:
  explicit TerminalSafeBuffer(std::streambuf* target) : target_(target) {}
  ~TerminalSafeBuffer() override;
  TerminalSafeBuffer(const TerminalSafeBuffer&) = delete;
  TerminalSafeBuffer& operator=(const TerminalSafeBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Passes on everything pending but a character cut off at its end (all
  // of it when `all`).
  bool passOn(bool all);

  std::mutex mutex_;  // guards pending_ and the writes to target_
  std::streambuf* target_;
  std::string pending_;
};

// Swaps a TerminalSafeBuffer in front of `stream` for the life of this
// object, and the stream's own buffer back at its end.
class TerminalSafeStream {
 public:
  explicit TerminalSafeStream(std::ostream& stream);
  ~TerminalSafeStream();
  TerminalSafeStream(const TerminalSafeStream&) = delete;
  TerminalSafeStream& operator=(const TerminalSafeStream&) = delete;

 private:
  std::ostream& stream_;
  std::streambuf* own_;
  TerminalSafeBuffer safe_;
};

}  // namespace builder
