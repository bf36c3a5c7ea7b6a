/*
 * Words a token for error messages, quoting its text except for strings and the end of the script.
 */
#include "swf/action/token.h"

namespace swf::action {

std::string describeToken(const Token& token) {
  switch (token.kind) {
    case TokenKind::End: return "end of script";
    case TokenKind::String: return "a string";
    case TokenKind::Number: return "number '" + token.text + "'";
    default: return "'" + token.text + "'";
  }
}

}  // namespace swf::action
