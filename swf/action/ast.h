#pragma once

#include <memory>
#include <string>
#include <vector>

#include "swf/action/source_position.h"

namespace swf::action {

enum class ExprKind {
  Number,    // text: the digits as written, with a leading '-' when negated
  String,    // text: the value
  Variable,  // text: the name
  Property,  // property: this.<name>
  Unary,
  Binary,
};

enum class UnaryOp { Not, Negate };

enum class BinaryOp {
  Add,
  Subtract,
  Multiply,
  Divide,
  Less,
  Greater,
  LessEqual,
  GreaterEqual,
  Equal,
  NotEqual,
  And,
  Or,
};

struct Expr {
  ExprKind kind = ExprKind::Number;
  SourcePosition position;
  std::string text;
  int property = 0;
  UnaryOp unaryOp = UnaryOp::Not;
  BinaryOp binaryOp = BinaryOp::Add;
  std::unique_ptr<Expr> left;   // the operand of a unary expression
  std::unique_ptr<Expr> right;
  int depth = 1;  // levels of this tree, bounded by the parser
};
using ExprPtr = std::unique_ptr<Expr>;

enum class Builtin { Stop, Play, NextFrame, PrevFrame, GotoFrame, GetURL };

enum class StmtKind {
  Empty,
  Block,        // body
  If,           // condition, thenBranch, elseBranch (may be null)
  SetVariable,  // name, value
  SetProperty,  // property, value
  Call,         // builtin, arguments
};

struct Stmt {
  StmtKind kind = StmtKind::Empty;
  SourcePosition position;
  std::string name;
  int property = 0;
  ExprPtr value;
  ExprPtr condition;
  std::vector<std::unique_ptr<Stmt>> body;
  std::unique_ptr<Stmt> thenBranch;
  std::unique_ptr<Stmt> elseBranch;
  Builtin builtin = Builtin::Stop;
  std::vector<ExprPtr> arguments;
};
using StmtPtr = std::unique_ptr<Stmt>;

// A whole script: its statements in order.
using Program = std::vector<StmtPtr>;

}  // namespace swf::action
