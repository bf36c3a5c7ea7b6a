#pragma once

#include <string>

#include "swf/action/source_position.h"

namespace swf::action {

enum class TokenKind {
  Identifier,
  Number,
  String,
  LeftParen,
  RightParen,
  LeftBrace,
  RightBrace,
  Semicolon,
  Comma,
  Dot,
  Plus,
  Minus,
  Star,
  Slash,
  Bang,
  Assign,
  Less,
  Greater,
  LessEqual,
  GreaterEqual,
  EqualEqual,
  NotEqual,
  AndAnd,
  OrOr,
  End,
};

struct Token {
  TokenKind kind = TokenKind::End;
  // The name of an identifier, the digits of a number as written, or the
  // value of a string literal with its escapes resolved.
  std::string text;
  SourcePosition position;
};

// How a token is shown in an error message: "')'", "'gotoFrame'", "end of script".
std::string describeToken(const Token& token);

}  // namespace swf::action
