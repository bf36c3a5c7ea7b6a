/*
 * Runs a script through tokenizer, parser and code generator, and turns a failure of any of them
 * into one CompileError. The stages share a single StageError, and each runs only if the one
 * before succeeded, so the first error is the one reported. quoteString works the other way,
 * writing text as a literal that the lexer reads back.
 */
#include "swf/action/compiler.h"

#include <cstdio>
#include <exception>
#include <new>

#include "swf/action/code_generator.h"
#include "swf/action/lexer.h"
#include "swf/action/parser.h"

namespace swf::action {

std::string CompileError::describe() const {
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
}

bool compileScript(std::string_view source, std::vector<std::uint8_t>* actions,
                   CompileError* error) {
  StageError failure;
  // Filled here first, so the caller's vector is replaced only on success.
  std::vector<std::uint8_t> code;
  bool ok = false;
  try {
    std::vector<Token> tokens;
    Program program;
    ok = tokenize(source, &tokens, &failure) && parseProgram(tokens, &program, &failure) &&
         generateCode(program, &code, &failure);
  } catch (const std::bad_alloc&) {
    // No exception leaves the library; a script too large for memory is
    // simply one that cannot be compiled.
    failure = StageError{{1, 1}, "out of memory"};
    ok = false;
  } catch (const std::exception& e) {
    failure = StageError{{1, 1}, std::string("internal error: ") + e.what()};
    ok = false;
  }
  if (!ok) {
    if (error) *error = CompileError{failure.position.line, failure.position.column, failure.message};
    return false;
  }
  if (actions) *actions = std::move(code);
  return true;
}

std::string quoteString(std::string_view text) {
  std::string literal;
  literal.reserve(text.size() + 2);
  literal += '"';
  for (const char c : text) {
    // Unsigned, because where char is signed the bytes of UTF-8 sequences are negative and would
    // pass for control characters below.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': literal += "\\\""; break;
      case '\\': literal += "\\\\"; break;
      case '\n': literal += "\\n"; break;
      case '\r': literal += "\\r"; break;
      case '\t': literal += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          // Four characters, such as \x1F, and the terminating NUL. The lexer reads exactly two
          // digits after \x, so a digit following in the text is not drawn into the escape.
          char escape[5];
          std::snprintf(escape, sizeof escape, "\\x%02X", byte);
          literal += escape;
        } else {
          literal += c;  // UTF-8 and every other printable byte as it is
        }
    }
  }
  literal += '"';
  return literal;
}

}  // namespace swf::action
