/*
 * Builds a script's statement tree by recursive descent, looking at most one token past the
 * current one. The first token or two pick the kind of statement, and expressions go down a ladder
 * of methods from || to single operands, each level calling the next tighter one. The methods
 * share one index into the tokens and one depth counter. A failure is written to the shared error
 * and false is passed straight up, so the first failure ends the parse. Function and property
 * names are looked up while parsing, so the finished tree holds only known ones.
 */
#include "swf/action/parser.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "swf/action/property.h"

namespace swf::action {
namespace {

// Statements and expressions are compiled and freed recursively; this bound
// keeps a hostile or runaway script from exhausting the stack.
constexpr int kMaxNesting = 200;

// Ties a function's spelling to its code in the tree and to the inclusive range of argument counts
// that parseCall accepts.
struct BuiltinInfo {
  std::string_view name;
  Builtin builtin;
  std::size_t minArguments;
  std::size_t maxArguments;
};

// parseCall words a range as "min or max", which reads right only while the two differ by one.
constexpr BuiltinInfo kBuiltins[] = {
    {"stop", Builtin::Stop, 0, 0},
    {"play", Builtin::Play, 0, 0},
    {"nextFrame", Builtin::NextFrame, 0, 0},
    {"prevFrame", Builtin::PrevFrame, 0, 0},
    {"gotoFrame", Builtin::GotoFrame, 1, 1},
    {"getURL", Builtin::GetURL, 1, 2},
};

// Built-in names are matched without case, as the player's own script
// language does.
const BuiltinInfo* findBuiltin(std::string_view name) {
  for (const BuiltinInfo& info : kBuiltins) {
    // The sizes must agree first, since std::equal reads as many characters from the table's name
    // as name has.
    if (info.name.size() == name.size() &&
        std::equal(name.begin(), name.end(), info.name.begin(), [](char a, char b) {
          // std::tolower is undefined for negative values, which a plain char above 127 may be,
          // hence the casts.
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return &info;
    }
  }
  return nullptr;
}

std::string argumentCount(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " argument" : " arguments");
}

// Compares with case, unlike findBuiltin: "If (a)" is not a condition but a call of the unknown
// function 'If'.
bool isKeyword(const Token& token, std::string_view word) {
  return token.kind == TokenKind::Identifier && token.text == word;
}

// Good for one parse, since depth_ is not wound back on every failing path. The tokens and the
// error must outlive the parser, and the error must not be null because fail() writes through it.
class Parser {
 public:
  Parser(const std::vector<Token>& tokens, StageError* error) : tokens_(tokens), error_(error) {}

  // Every statement that succeeds takes at least one token, so the loop reaches End. A stray '}'
  // is not skipped but refused as "expected a statement".
  bool parseProgram(Program* program) {
    while (current().kind != TokenKind::End) {
      StmtPtr statement;
      if (!parseStatement(&statement)) return false;
      program->push_back(std::move(statement));
    }
    return true;
  }

 private:
  // Needs no bounds test: the free parseProgram refuses a list that does not finish with End, and
  // take() never steps past End.
  const Token& current() const { return tokens_[index_]; }
  const Token& next() const {
    return index_ + 1 < tokens_.size() ? tokens_[index_ + 1] : tokens_.back();
  }
  // The reference stays valid after later calls because the token list is not changed; parseCall
  // and parseUnary go on using it after moving ahead.
  const Token& take() {
    const Token& token = tokens_[index_];
    if (token.kind != TokenKind::End) ++index_;
    return token;
  }
  bool at(TokenKind kind) const { return current().kind == kind; }

  // Returns false in every case, so that a caller can report and give up in one return statement.
  bool fail(SourcePosition position, std::string message) {
    error_->position = position;
    error_->message = std::move(message);
    return false;
  }
  bool failHere(const std::string& expected) {
    return fail(current().position, expected + ", found " + describeToken(current()));
  }

  bool expect(TokenKind kind, const std::string& expected) {
    if (!at(kind)) return failHere(expected);
    take();
    return true;
  }

  // A statement ends with ';'; the last one before '}' or the end of the
  // script may leave it out.
  bool endStatement(const std::string& what) {
    if (at(TokenKind::Semicolon)) {
      take();
      return true;
    }
    // The token is left in place, because the block loop or parseProgram must see it to stop.
    if (at(TokenKind::RightBrace) || at(TokenKind::End)) return true;
    return failHere("expected ';' after " + what);
  }

  // Counts one level for each statement inside another, on the counter that parentheses and unary
  // operators also use. The 201st open level is refused.
  bool parseStatement(StmtPtr* out) {
    if (++depth_ > kMaxNesting) return fail(current().position, "statements nested too deeply");
    const bool ok = parseStatementBody(out);
    --depth_;
    return ok;
  }

  // Sets *out only on success; a half-built statement is freed on the way out.
  bool parseStatementBody(StmtPtr* out) {
    auto statement = std::make_unique<Stmt>();
    statement->position = current().position;
    const Token& first = current();

    if (first.kind == TokenKind::Semicolon) {
      take();
      statement->kind = StmtKind::Empty;
    } else if (first.kind == TokenKind::LeftBrace) {
      take();
      statement->kind = StmtKind::Block;
      while (!at(TokenKind::RightBrace)) {
        // Without this test End would go to parseStatement and be reported as a missing statement,
        // not as a missing '}'.
        if (at(TokenKind::End)) return failHere("expected '}' to close the block");
        StmtPtr inner;
        if (!parseStatement(&inner)) return false;
        statement->body.push_back(std::move(inner));
      }
      take();
    } else if (isKeyword(first, "if")) {
      if (!parseIf(statement.get())) return false;
    } else if (isKeyword(first, "else")) {
      // parseIf takes the 'else' that follows its branch, so one seen here has no 'if' to belong
      // to.
      return fail(first.position, "'else' without 'if'");
    } else if (isKeyword(first, "this")) {
      if (!parseSetProperty(statement.get())) return false;
    } else if (first.kind == TokenKind::Identifier) {
      // The token after the name decides, so a built-in's name can also be a variable: "stop = 1"
      // assigns, "stop()" calls.
      if (next().kind == TokenKind::LeftParen) {
        if (!parseCall(statement.get())) return false;
      } else if (next().kind == TokenKind::Assign) {
        statement->kind = StmtKind::SetVariable;
        statement->name = take().text;
        take();
        if (!parseExpression(&statement->value)) return false;
        if (!endStatement("the assignment to " + statement->name)) return false;
      } else {
        // Steps over the name so that the error points at the token after it.
        take();
        return failHere("expected '=' or '(' after '" + first.text + "'");
      }
    } else {
      return failHere("expected a statement");
    }
    *out = std::move(statement);
    return true;
  }

  bool parseIf(Stmt* statement) {
    statement->kind = StmtKind::If;
    take();
    if (!expect(TokenKind::LeftParen, "expected '(' after 'if'")) return false;
    if (!parseExpression(&statement->condition)) return false;
    if (!expect(TokenKind::RightParen, "expected ')' after the condition of 'if'")) return false;
    if (at(TokenKind::End)) return failHere("expected a statement after 'if (...)'");
    if (!parseStatement(&statement->thenBranch)) return false;
    // An 'else' goes to the nearest 'if', whose parseIf sees it first: in "if (a) if (b) x = 1;
    // else x = 2;" it belongs to b.
    if (isKeyword(current(), "else")) {
      take();
      if (at(TokenKind::End)) return failHere("expected a statement after 'else'");
      // "else if" is an 'if' statement nested in this branch, so each link of a long chain uses up
      // one level of kMaxNesting.
      if (!parseStatement(&statement->elseBranch)) return false;
    }
    return true;
  }

  bool parseSetProperty(Stmt* statement) {
    statement->kind = StmtKind::SetProperty;
    take();
    std::string name;
    PropertyInfo info{};
    if (!parsePropertyName(&name, &info)) return false;
    // The '=' is looked for before writable is tested, so "this.url;" is reported as lacking '='
    // and only "this.url = ..." as read-only.
    if (!at(TokenKind::Assign)) return failHere("expected '=' after 'this." + name + "'");
    if (!info.writable) return fail(statement->position, "property '" + name + "' is read-only");
    take();
    statement->property = info.number;
    if (!parseExpression(&statement->value)) return false;
    return endStatement("the assignment to this." + name);
  }

  // After "this": '.', then the name. Blanks around the dot are allowed, as
  // in "this. totalFrames".
  bool parsePropertyName(std::string* name, PropertyInfo* info) {
    if (!expect(TokenKind::Dot, "expected '.' after 'this'")) return false;
    if (!at(TokenKind::Identifier)) return failHere("expected a property name after 'this.'");
    const Token& token = take();
    if (!findProperty(token.text, info)) {
      return fail(token.position, "unknown property '" + token.text + "'");
    }
    *name = token.text;
    return true;
  }

  bool parseCall(Stmt* statement) {
    statement->kind = StmtKind::Call;
    const Token& nameToken = take();
    const BuiltinInfo* info = findBuiltin(nameToken.text);
    if (!info) return fail(nameToken.position, "unknown function '" + nameToken.text + "'");
    statement->builtin = info->builtin;
    // Messages use the table's spelling, whatever case the script used.
    const std::string name(info->name);
    take();  // '('
    if (!at(TokenKind::RightParen)) {
      // A comma must be followed by another argument: "getURL(a,)" fails at ')' with "expected an
      // expression".
      for (;;) {
        ExprPtr argument;
        if (!parseExpression(&argument)) return false;
        statement->arguments.push_back(std::move(argument));
        if (!at(TokenKind::Comma)) break;
        take();
      }
    }
    if (!expect(TokenKind::RightParen, "expected ')' after arguments of " + name)) return false;
    const std::size_t count = statement->arguments.size();
    // Counted once the list is closed, so the message can give the full number: "getURL()" gives
    // "getURL takes 1 or 2 arguments, not 0".
    if (count < info->minArguments || count > info->maxArguments) {
      std::string wanted = info->minArguments == info->maxArguments
                               ? argumentCount(info->minArguments)
                               : std::to_string(info->minArguments) + " or " +
                                     argumentCount(info->maxArguments);
      return fail(statement->position,
                  name + " takes " + wanted + ", not " + std::to_string(count));
    }
    return endStatement("the call of " + name);
  }

  // Expressions, loosest binding first.
  bool parseExpression(ExprPtr* out) { return parseOr(out); }

  using Level = bool (Parser::*)(ExprPtr*);

  struct OperatorSpelling {
    TokenKind token;
    BinaryOp op;
  };

  // One left-associative level of binary operators over the next tighter level.
  template <std::size_t N>
  bool parseBinaryLevel(ExprPtr* out, Level operand, const OperatorSpelling (&ops)[N]) {
    // Each new node takes the tree so far as its left child: for "10 - 3 - 2" left is 10, then (10
    // - 3), then ((10 - 3) - 2), which is 5. Recursing for the right side instead would group it
    // as 10 - (3 - 2).
    ExprPtr left;
    if (!(this->*operand)(&left)) return false;
    for (;;) {
      const OperatorSpelling* found = nullptr;
      for (const OperatorSpelling& spelling : ops) {
        if (at(spelling.token)) found = &spelling;
      }
      if (!found) break;
      const SourcePosition position = take().position;
      ExprPtr right;
      if (!(this->*operand)(&right)) return false;
      auto node = std::make_unique<Expr>();
      node->kind = ExprKind::Binary;
      node->position = position;
      node->binaryOp = found->op;
      // This loop makes the tree higher without recursing, so depth_ does not notice "1 + 1 + 1 +
      // ...", which gains a level with each operator. The height is therefore kept in the nodes,
      // and is read here before the children are moved away.
      node->depth = 1 + std::max(left->depth, right->depth);
      if (node->depth > kMaxNesting) return fail(position, "expression nested too deeply");
      node->left = std::move(left);
      node->right = std::move(right);
      left = std::move(node);
    }
    *out = std::move(left);
    return true;
  }

  // From here to parseMultiplicative the chain of calls is the precedence. In "1 + 2 * 3"
  // parseAdditive receives 2 * 3 as one finished operand, because parseMultiplicative has already
  // taken the '*'.
  bool parseOr(ExprPtr* out) {
    static constexpr OperatorSpelling ops[] = {{TokenKind::OrOr, BinaryOp::Or}};
    return parseBinaryLevel(out, &Parser::parseAnd, ops);
  }
  bool parseAnd(ExprPtr* out) {
    static constexpr OperatorSpelling ops[] = {{TokenKind::AndAnd, BinaryOp::And}};
    return parseBinaryLevel(out, &Parser::parseEquality, ops);
  }
  bool parseEquality(ExprPtr* out) {
    static constexpr OperatorSpelling ops[] = {{TokenKind::EqualEqual, BinaryOp::Equal},
                                               {TokenKind::NotEqual, BinaryOp::NotEqual}};
    return parseBinaryLevel(out, &Parser::parseRelational, ops);
  }
  // Comparisons chain like the other operators: "a < b < c" is (a < b) < c.
  bool parseRelational(ExprPtr* out) {
    static constexpr OperatorSpelling ops[] = {{TokenKind::Less, BinaryOp::Less},
                                               {TokenKind::Greater, BinaryOp::Greater},
                                               {TokenKind::LessEqual, BinaryOp::LessEqual},
                                               {TokenKind::GreaterEqual, BinaryOp::GreaterEqual}};
    return parseBinaryLevel(out, &Parser::parseAdditive, ops);
  }
  bool parseAdditive(ExprPtr* out) {
    static constexpr OperatorSpelling ops[] = {{TokenKind::Plus, BinaryOp::Add},
                                               {TokenKind::Minus, BinaryOp::Subtract}};
    return parseBinaryLevel(out, &Parser::parseMultiplicative, ops);
  }
  bool parseMultiplicative(ExprPtr* out) {
    static constexpr OperatorSpelling ops[] = {{TokenKind::Star, BinaryOp::Multiply},
                                               {TokenKind::Slash, BinaryOp::Divide}};
    return parseBinaryLevel(out, &Parser::parseUnary, ops);
  }

  // Calls itself for the operand, so prefix operators stack from right to left and bind tighter
  // than any binary operator.
  bool parseUnary(ExprPtr* out) {
    if (!at(TokenKind::Bang) && !at(TokenKind::Minus)) return parsePrimary(out);
    const Token& op = take();
    if (++depth_ > kMaxNesting) return fail(op.position, "expression nested too deeply");
    ExprPtr operand;
    const bool ok = parseUnary(&operand);
    --depth_;
    if (!ok) return false;
    // A negative number is pushed as one value, as the player reads "-1".
    if (op.kind == TokenKind::Minus && operand->kind == ExprKind::Number &&
        operand->text.front() != '-') {
      // "-5" becomes the number "-5", and so does "-(5)", as parentheses leave no node. In "- -5"
      // the operand already starts with '-', so the outer minus becomes a Negate node and the text
      // never gets two signs.
      operand->text.insert(0, "-");
      operand->position = op.position;
      *out = std::move(operand);
      return true;
    }
    auto node = std::make_unique<Expr>();
    node->kind = ExprKind::Unary;
    node->position = op.position;
    node->unaryOp = op.kind == TokenKind::Bang ? UnaryOp::Not : UnaryOp::Negate;
    node->depth = operand->depth + 1;
    // The operand can already be at the limit when depth_ is low, as in "-(a + a + ...)", so the
    // height needs its own test.
    if (node->depth > kMaxNesting) return fail(op.position, "expression nested too deeply");
    node->left = std::move(operand);
    *out = std::move(node);
    return true;
  }

  bool parsePrimary(ExprPtr* out) {
    const Token& token = current();
    auto node = std::make_unique<Expr>();
    node->position = token.position;
    switch (token.kind) {
      case TokenKind::Number:
        node->kind = ExprKind::Number;
        node->text = take().text;
        break;
      case TokenKind::String:
        node->kind = ExprKind::String;
        node->text = take().text;
        break;
      case TokenKind::LeftParen: {
        take();
        if (++depth_ > kMaxNesting) return fail(token.position, "expression nested too deeply");
        // The inner expression replaces node, so parentheses shape the tree but leave nothing in
        // it.
        const bool ok = parseExpression(&node);
        --depth_;
        if (!ok) return false;
        if (!expect(TokenKind::RightParen, "expected ')' to close '('")) return false;
        break;
      }
      case TokenKind::Identifier:
        if (isKeyword(token, "this")) {
          take();
          node->kind = ExprKind::Property;
          std::string name;
          PropertyInfo info{};
          if (!parsePropertyName(&name, &info)) return false;
          node->property = info.number;
          break;
        }
        // Keeps the keywords from being read as variable names.
        if (isKeyword(token, "if") || isKeyword(token, "else")) {
          return failHere("expected an expression");
        }
        // No built-in can be used as a value, so both ways out fail; they only tell an unknown
        // name from a known one in the wrong place.
        if (next().kind == TokenKind::LeftParen) {
          const BuiltinInfo* info = findBuiltin(token.text);
          if (!info) return fail(token.position, "unknown function '" + token.text + "'");
          return fail(token.position,
                      std::string(info->name) + " gives no value to use in an expression");
        }
        node->kind = ExprKind::Variable;
        node->text = take().text;
        break;
      default:
        return failHere("expected an expression");
    }
    *out = std::move(node);
    return true;
  }

  const std::vector<Token>& tokens_;
  StageError* error_;
  // Only moves forward; the parser never goes back to a token it has taken.
  std::size_t index_ = 0;
  // Statements, parentheses and unary operators still open, which bounds the parser's own
  // recursion.
  int depth_ = 0;
};

}  // namespace

bool parseProgram(const std::vector<Token>& tokens, Program* program, StageError* error) {
  if (tokens.empty() || tokens.back().kind != TokenKind::End) {
    if (error) *error = StageError{{1, 1}, "internal error: token list without its end"};
    return false;
  }
  // Takes the message when the caller passes no error, as Parser needs somewhere to write it.
  StageError ignored;
  Parser parser(tokens, error ? error : &ignored);
  // Parsing into a local leaves *program as it was when the script is refused.
  Program result;
  if (!parser.parseProgram(&result)) return false;
  *program = std::move(result);
  return true;
}

}  // namespace swf::action
