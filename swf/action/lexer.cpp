/*
 * Splits a script into tokens, each carrying the line and column where it starts. The run loop
 * skips blanks and comments, notes the position, and lets the first character choose the reader
 * for a name, number, string or punctuation mark. Characters are consumed through advance, which
 * keeps index, line and column in step. The first error stops the run, and tokenize then leaves
 * the caller's list untouched.
 */
#include "swf/action/lexer.h"

#include <cstdio>

namespace swf::action {
namespace {

// Plain ASCII ranges, independent of the locale: a non-ASCII letter outside strings and comments
// ends as an unexpected character.
bool isIdentifierStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isIdentifierPart(char c) { return isIdentifierStart(c) || isDigit(c); }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Shows one byte of the script in a message; bytes that would not print
// legibly are shown as \xHH.
std::string showCharacter(unsigned char c) {
  if (c >= 0x21 && c <= 0x7E) return std::string("'") + static_cast<char>(c) + "'";
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
  return buffer;
}

class Lexer {
 public:
  Lexer(std::string_view source, std::vector<Token>* tokens, StageError* error)
      : source_(source), tokens_(tokens), error_(error) {}

  // The position is taken after the blanks are skipped, so it marks the token itself. Even an
  // empty script gives one End token.
  bool run() {
    for (;;) {
      if (!skipBlanksAndComments()) return false;
      Token token;
      token.position = here();
      if (atEnd()) {
        token.kind = TokenKind::End;
        tokens_->push_back(std::move(token));
        return true;
      }
      if (!readToken(&token)) return false;
      tokens_->push_back(std::move(token));
    }
  }

 private:
  bool atEnd() const { return index_ >= source_.size(); }
  // Gives NUL past the end, so looking ahead needs no bounds check. A real NUL in the source looks
  // the same; where the difference matters, atEnd has to decide.
  char peek(std::size_t ahead = 0) const {
    return index_ + ahead < source_.size() ? source_[index_ + ahead] : '\0';
  }
  SourcePosition here() const { return {line_, column_}; }

  // Must not be called at the end, as the index is not checked. A two-byte character such as C3 A9
  // moves the column once, on its first byte.
  void advance() {
    const unsigned char c = static_cast<unsigned char>(source_[index_++]);
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if ((c & 0xC0) != 0x80) {
      // A UTF-8 continuation byte belongs to the character before it.
      ++column_;
    }
  }

  bool fail(SourcePosition position, std::string message) {
    error_->position = position;
    error_->message = std::move(message);
    return false;
  }

  bool skipBlanksAndComments() {
    while (!atEnd()) {
      const char c = peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        advance();
      } else if (c == '/' && peek(1) == '/') {
        while (!atEnd() && peek() != '\n') advance();
      } else if (c == '/' && peek(1) == '*') {
        // Kept so that an unterminated comment is reported where it opens, not at the end of the
        // script.
        const SourcePosition start = here();
        advance();
        advance();
        while (!(peek() == '*' && peek(1) == '/')) {
          if (atEnd()) return fail(start, "unterminated comment");
          advance();
        }
        advance();
        advance();
      } else {
        break;
      }
    }
    return true;
  }

  bool readToken(Token* token) {
    const char c = peek();
    // Words such as if and this also become identifiers; keywords are not told apart here.
    if (isIdentifierStart(c)) {
      token->kind = TokenKind::Identifier;
      while (!atEnd() && isIdentifierPart(peek())) {
        token->text += peek();
        advance();
      }
      return true;
    }
    if (isDigit(c) || (c == '.' && isDigit(peek(1)))) return readNumber(token);
    if (c == '"' || c == '\'') return readString(token);
    return readPunctuation(token);
  }

  // Collects the digits as text without converting them. In ".5" the first loop finds nothing and
  // the fraction supplies everything.
  bool readNumber(Token* token) {
    token->kind = TokenKind::Number;
    while (isDigit(peek())) {
      token->text += peek();
      advance();
    }
    if (peek() == '.' && isDigit(peek(1))) {
      token->text += '.';
      advance();
      while (isDigit(peek())) {
        token->text += peek();
        advance();
      }
    }
    // Refuses a number that runs straight into a letter or another point, such as "12ab", "1.2.3"
    // or "1.", rather than splitting it into two tokens.
    if (isIdentifierPart(peek()) || peek() == '.') {
      return fail(here(), "malformed number '" + token->text + peek() + "'");
    }
    return true;
  }

  // Stores the value with its escapes resolved and without quotes. The other kind of quote is
  // ordinary text inside, and a raw line break ends the string as an error.
  bool readString(Token* token) {
    token->kind = TokenKind::String;
    const char quote = peek();
    advance();
    for (;;) {
      if (atEnd() || peek() == '\n' || peek() == '\r') {
        return fail(token->position, "unterminated string");
      }
      const char c = peek();
      if (c == quote) {
        advance();
        return true;
      }
      if (c == '\0') return fail(here(), "a string cannot hold a NUL character");
      if (c != '\\') {
        token->text += c;
        advance();
        continue;
      }
      // Position of the backslash, for the messages about a bad escape.
      const SourcePosition escapeAt = here();
      advance();
      if (atEnd()) return fail(token->position, "unterminated string");
      const char e = peek();
      switch (e) {
        case '"': case '\'': case '\\': case '/': token->text += e; break;
        case 'n': token->text += '\n'; break;
        case 'r': token->text += '\r'; break;
        case 't': token->text += '\t'; break;
        case 'b': token->text += '\b'; break;
        case 'f': token->text += '\f'; break;
        case 'x': {
          // The index still stands on the x, so the digits are one and two ahead. A script that
          // ends too early gives NUL there, which is no hex digit. \x41 yields 4 * 16 + 1 = 65,
          // the letter A.
          const int high = hexValue(peek(1));
          const int low = hexValue(peek(2));
          if (high < 0 || low < 0) {
            return fail(escapeAt, "\\x must be followed by two hexadecimal digits");
          }
          const int value = high * 16 + low;
          if (value == 0) return fail(escapeAt, "a string cannot hold a NUL character");
          token->text += static_cast<char>(value);
          // Passes the x and the first digit; the advance shared by all escapes below passes the
          // second.
          advance();
          advance();
          break;
        }
        default:
          return fail(escapeAt, "unknown escape sequence '\\" + std::string(1, e) + "'");
      }
      advance();
    }
  }

  bool readPunctuation(Token* token) {
    struct Spelling {
      const char* text;
      TokenKind kind;
    };
    // Two-character spellings come first so that "<=" is not read as "<".
    static constexpr Spelling kSpellings[] = {
        {"<=", TokenKind::LessEqual}, {">=", TokenKind::GreaterEqual},
        {"==", TokenKind::EqualEqual}, {"!=", TokenKind::NotEqual},
        {"&&", TokenKind::AndAnd},     {"||", TokenKind::OrOr},
        {"(", TokenKind::LeftParen},   {")", TokenKind::RightParen},
        {"{", TokenKind::LeftBrace},   {"}", TokenKind::RightBrace},
        {";", TokenKind::Semicolon},   {",", TokenKind::Comma},
        {".", TokenKind::Dot},         {"+", TokenKind::Plus},
        {"-", TokenKind::Minus},       {"*", TokenKind::Star},
        {"/", TokenKind::Slash},       {"!", TokenKind::Bang},
        {"=", TokenKind::Assign},      {"<", TokenKind::Less},
        {">", TokenKind::Greater},
    };
    for (const Spelling& s : kSpellings) {
      const std::string_view text(s.text);
      // substr throws if the index lies beyond the end; run has already ruled that out. Near the
      // end it returns a shorter piece, which simply does not match.
      if (source_.substr(index_, text.size()) == text) {
        token->kind = s.kind;
        token->text = text;
        for (std::size_t i = 0; i < text.size(); ++i) advance();
        return true;
      }
    }
    // A lone & or | ends here as well, since only the doubled forms are listed.
    return fail(here(), "unexpected character " + showCharacter(static_cast<unsigned char>(peek())));
  }

  std::string_view source_;
  std::vector<Token>* tokens_;
  StageError* error_;
  std::size_t index_ = 0;
  int line_ = 1;
  int column_ = 1;
};

}  // namespace

// Collects into a local list and hands it over only when the whole source was read. A null error
// is allowed, a null tokens is not.
bool tokenize(std::string_view source, std::vector<Token>* tokens, StageError* error) {
  std::vector<Token> result;
  StageError ignored;
  Lexer lexer(source, &result, error ? error : &ignored);
  if (!lexer.run()) return false;
  *tokens = std::move(result);
  return true;
}

}  // namespace swf::action
