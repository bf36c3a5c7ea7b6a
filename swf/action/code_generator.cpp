/*
 * Translates a parsed script into SWF 4 actions, which work on a stack: the code for an expression
 * leaves one value there, and the action of a statement or operator takes such values off.
 * generateCode runs one Generator over the statements in order, and each statement emits its
 * operands before its own action. Branches of an if are built in buffers of their own, because
 * their byte length has to be written ahead of them. The first failure is recorded in the shared
 * error and passed up as false, and the caller's vector is replaced only after the whole script
 * has succeeded.
 */
#include "swf/action/code_generator.h"

#include <string>
#include <string_view>

#include "swf/action/action_code.h"

namespace swf::action {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Branch offsets are signed 16-bit, counted from the end of the branch action.
constexpr std::size_t kMaxBranch = 32767;
// An ActionPush's 16-bit length covers the type byte, the text and its NUL.
constexpr std::size_t kMaxPushedText = 0xFFFF - 2;

// Writes the bare code, which is a complete action below 0x80; higher codes need the length that
// emitRecord adds.
void emit(Bytes* out, ActionCode code) { out->push_back(static_cast<std::uint8_t>(code)); }

// Low byte first, as SWF stores integers: 300 (0x012C) goes out as 2C 01.
void emitU16(Bytes* out, std::uint16_t value) {
  out->push_back(static_cast<std::uint8_t>(value & 0xFF));
  out->push_back(static_cast<std::uint8_t>(value >> 8));
}

// An action with a payload: code, 16-bit payload length, payload.
void emitRecord(Bytes* out, ActionCode code, const Bytes& payload) {
  emit(out, code);
  // The cast would drop high bits silently, so payloads must stay within 65535 bytes: push checks
  // its text, and the other payloads are one or two bytes long.
  emitU16(out, static_cast<std::uint16_t>(payload.size()));
  out->insert(out->end(), payload.begin(), payload.end());
}

// Decides from the tree alone whether a value is text. A + is text as soon as one side is, so "a"
// + b + c is text throughout. Variables and properties count as numbers because their content is
// unknown here: x == y compares numerically, x == "a" as text.
bool isStringValued(const Expr& expr) {
  if (expr.kind == ExprKind::String) return true;
  return expr.kind == ExprKind::Binary && expr.binaryOp == BinaryOp::Add &&
         (isStringValued(*expr.left) || isStringValued(*expr.right));
}

// The frame index GotoFrame takes for the literal n of gotoFrame(n): frames
// are numbered from 1 in scripts (as GotoFrame2 counts them) and from 0 in
// GotoFrame. -1 when the literal is no frame number GotoFrame can hold.
long frameIndexOf(const Expr& expr) {
  if (expr.kind != ExprKind::Number) return -1;
  const std::string& text = expr.text;
  // Nine digits at most keep value below 10^9, which fits even a 32-bit long.
  if (text.empty() || text.size() > 9) return -1;
  long value = 0;
  for (char c : text) {
    // A sign or a decimal point ends up here too, so "-3" and "2.5" are left to GotoFrame2.
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  // 65536 is the last frame whose index, 65535, fits the 16-bit field; "5" gives index 4, and "0"
  // gives -1.
  if (value < 1 || value > 0x10000) return -1;
  return value - 1;
}

// Methods that can fail return false once the error is set, and their callers must stop at once.
// The output may then end in a half-written statement, which is why generateCode works on a local
// buffer.
class Generator {
 public:
  // Must not be null: fail writes through it without a check.
  explicit Generator(StageError* error) : error_(error) {}

  bool program(const Program& statements, Bytes* out) {
    for (const StmtPtr& statement : statements) {
      if (!generate(*statement, out)) return false;
    }
    emit(out, ActionCode::End);
    return true;
  }

 private:
  // Returns false so that a caller can record the error and leave in one statement.
  bool fail(SourcePosition position, std::string message) {
    error_->position = position;
    error_->message = std::move(message);
    return false;
  }

  // Appends one string item. "ab" becomes 96 04 00 00 61 62 00: code, length 4, type byte, two
  // characters, NUL. The text must hold no NUL of its own, as the player would end the string
  // there; the lexer refuses such strings.
  bool push(std::string_view text, SourcePosition position, Bytes* out) {
    if (text.size() > kMaxPushedText) {
      return fail(position, "string of " + std::to_string(text.size()) +
                                " bytes is too long for one value (at most " +
                                std::to_string(kMaxPushedText) + ")");
    }
    Bytes payload;
    payload.reserve(text.size() + 2);
    payload.push_back(static_cast<std::uint8_t>(PushType::String));
    payload.insert(payload.end(), text.begin(), text.end());
    payload.push_back(0);
    emitRecord(out, ActionCode::Push, payload);
    return true;
  }

  bool generate(const Stmt& statement, Bytes* out) {
    switch (statement.kind) {
      case StmtKind::Empty:
        return true;
      case StmtKind::Block:
        // A block adds no bytes of its own and opens no scope; its statements simply follow one
        // another.
        for (const StmtPtr& inner : statement.body) {
          if (!generate(*inner, out)) return false;
        }
        return true;
      case StmtKind::If:
        return generateIf(statement, out);
      case StmtKind::SetVariable:
        // The name goes below the value, the order in which SetVariable expects them on the stack.
        if (!push(statement.name, statement.position, out)) return false;
        if (!expression(*statement.value, out)) return false;
        emit(out, ActionCode::SetVariable);
        return true;
      case StmtKind::SetProperty:
        // The empty target is the movie itself.
        if (!push("", statement.position, out)) return false;
        // The property number travels as decimal text, like other values, between the target and
        // the new value.
        if (!push(std::to_string(statement.property), statement.position, out)) return false;
        if (!expression(*statement.value, out)) return false;
        emit(out, ActionCode::SetProperty);
        return true;
      case StmtKind::Call:
        return generateCall(statement, out);
    }
    // Reached only when kind holds no listed enumerator. The switch has no default, so a compiler
    // can warn when a new kind is left out.
    return fail(statement.position, "internal error: unknown statement");
  }

  bool generateCall(const Stmt& call, Bytes* out) {
    switch (call.builtin) {
      case Builtin::Stop: emit(out, ActionCode::Stop); return true;
      case Builtin::Play: emit(out, ActionCode::Play); return true;
      case Builtin::NextFrame: emit(out, ActionCode::NextFrame); return true;
      case Builtin::PrevFrame: emit(out, ActionCode::PrevFrame); return true;
      case Builtin::GotoFrame: {
        // at() throws if the argument is absent; compileScript turns that into an internal error
        // instead of a crash.
        const Expr& frame = *call.arguments.at(0);
        const long index = frameIndexOf(frame);
        // A literal frame needs no stack: gotoFrame(5) is 81 02 00 04 00. Other arguments are
        // computed when the script runs.
        if (index >= 0) {
          Bytes payload;
          emitU16(&payload, static_cast<std::uint16_t>(index));
          emitRecord(out, ActionCode::GotoFrame, payload);
          return true;
        }
        if (!expression(frame, out)) return false;
        emitRecord(out, ActionCode::GotoFrame2, Bytes{0x00});  // flags 0: go there and stop
        return true;
      }
      case Builtin::GetURL: {
        if (!expression(*call.arguments.at(0), out)) return false;
        // GetURL2 takes two values off the stack, so a target is pushed even when the script gives
        // none.
        if (call.arguments.size() > 1) {
          if (!expression(*call.arguments[1], out)) return false;
        } else if (!push("", call.position, out)) {
          return false;
        }
        emitRecord(out, ActionCode::GetURL2, Bytes{0x00});  // flags 0: GET nothing, open a window
        return true;
      }
    }
    return fail(call.position, "internal error: unknown built-in");
  }

  // Checks a distance before emitBranch narrows it to 16 bits. Beyond 32767 the player would read
  // the signed field as negative and jump backwards.
  bool branchFits(std::size_t size, const Stmt& statement) {
    if (size <= kMaxBranch) return true;
    return fail(statement.position, "the branch of this 'if' is too long (" +
                                        std::to_string(size) + " bytes; at most " +
                                        std::to_string(kMaxBranch) + ")");
  }

  // The then branch is generated first but appended after the condition, since the If record has
  // to state its length. With x as condition and stop() as body, the result is push "x",
  // GetVariable, Not, 9D 02 00 01 00, 07.
  bool generateIf(const Stmt& statement, Bytes* out) {
    Bytes thenCode;
    if (!generate(*statement.thenBranch, &thenCode)) return false;
    if (!expression(*statement.condition, out)) return false;

    if (!statement.elseBranch) {
      if (!branchFits(thenCode.size(), statement)) return false;
      // If jumps when its value is true, so the condition is inverted to skip the body when it is
      // false.
      emit(out, ActionCode::Not);
      emitBranch(out, ActionCode::If, thenCode.size());
      out->insert(out->end(), thenCode.begin(), thenCode.end());
      return true;
    }

    // The else branch comes first; the If jumps over it to the then branch.
    Bytes elseCode;
    if (!generate(*statement.elseBranch, &elseCode)) return false;
    // Size of the Jump record: one byte of code, two of length, two of offset.
    constexpr std::size_t kJumpSize = 5;
    // The Jump closing the else code is skipped with it, so it counts towards the limit: an else
    // branch can have 32762 bytes at most.
    if (!branchFits(elseCode.size() + kJumpSize, statement)) return false;
    if (!branchFits(thenCode.size(), statement)) return false;
    // With stop() as then and play() as else, the If offset is 1 + 5 = 6 and lands on the stop;
    // after the play, a Jump of 1 passes over it.
    emitBranch(out, ActionCode::If, elseCode.size() + kJumpSize);
    out->insert(out->end(), elseCode.begin(), elseCode.end());
    emitBranch(out, ActionCode::Jump, thenCode.size());
    out->insert(out->end(), thenCode.begin(), thenCode.end());
    return true;
  }

  // Jumps forward only, and trusts that branchFits has accepted the offset.
  static void emitBranch(Bytes* out, ActionCode code, std::size_t offset) {
    Bytes payload;
    emitU16(&payload, static_cast<std::uint16_t>(offset));
    emitRecord(out, code, payload);
  }

  // On success the emitted code leaves exactly one more value on the stack than before. Statements
  // and operators rely on this to find their operands.
  bool expression(const Expr& expr, Bytes* out) {
    switch (expr.kind) {
      case ExprKind::Number:
      case ExprKind::String:
        return push(expr.text, expr.position, out);
      case ExprKind::Variable:
        if (!push(expr.text, expr.position, out)) return false;
        emit(out, ActionCode::GetVariable);
        return true;
      case ExprKind::Property:
        if (!push("", expr.position, out)) return false;
        if (!push(std::to_string(expr.property), expr.position, out)) return false;
        emit(out, ActionCode::GetProperty);
        return true;
      case ExprKind::Unary:
        if (expr.unaryOp == UnaryOp::Negate) {
          // SWF 4 has no negation: 0 - x.
          if (!push("0", expr.position, out)) return false;
          if (!expression(*expr.left, out)) return false;
          // Subtract takes the top value from the one below it, which is why "0" had to be pushed
          // first.
          emit(out, ActionCode::Subtract);
          return true;
        }
        if (!expression(*expr.left, out)) return false;
        emit(out, ActionCode::Not);
        return true;
      case ExprKind::Binary:
        return binary(expr, out);
    }
    return fail(expr.position, "internal error: unknown expression");
  }

  // How one binary operator is laid out: its operands in order or swapped,
  // one action, and a Not after it when the action gives the opposite.
  struct Lowering {
    bool swapped;
    ActionCode code;
    bool negated;
  };

  // Only + and the comparisons depend on text; the other operators use the same action either way.
  // SWF 4 has just a less-than test, so a <= b becomes not (b < a): for 3 and 3, 3 < 3 is false
  // and Not makes it true.
  static Lowering lower(BinaryOp op, bool text) {
    // SWF 4 keeps numbers and strings apart: a string operand makes + a
    // concatenation and the comparisons textual.
    const ActionCode less = text ? ActionCode::StringLess : ActionCode::Less;
    const ActionCode equals = text ? ActionCode::StringEquals : ActionCode::Equals;
    switch (op) {
      case BinaryOp::Add: return {false, text ? ActionCode::StringAdd : ActionCode::Add, false};
      case BinaryOp::Subtract: return {false, ActionCode::Subtract, false};
      case BinaryOp::Multiply: return {false, ActionCode::Multiply, false};
      case BinaryOp::Divide: return {false, ActionCode::Divide, false};
      case BinaryOp::Less: return {false, less, false};         // a b Less
      case BinaryOp::Greater: return {true, less, false};       // b a Less
      case BinaryOp::LessEqual: return {true, less, true};      // b a Less Not
      case BinaryOp::GreaterEqual: return {false, less, true};  // a b Less Not
      case BinaryOp::Equal: return {false, equals, false};
      case BinaryOp::NotEqual: return {false, equals, true};
      // And and Or work on two finished values, so both sides are evaluated even when the first
      // settles the result.
      case BinaryOp::And: return {false, ActionCode::And, false};
      case BinaryOp::Or: return {false, ActionCode::Or, false};
    }
    return {false, ActionCode::Add, false};
  }

  bool binary(const Expr& expr, Bytes* out) {
    // One text operand is enough: 1 + "a" concatenates.
    const bool text = isStringValued(*expr.left) || isStringValued(*expr.right);
    const Lowering lowering = lower(expr.binaryOp, text);
    // Swapping also changes which side is evaluated first. That has no effect on the result,
    // because no kind of expression assigns or calls anything.
    const Expr& first = lowering.swapped ? *expr.right : *expr.left;
    const Expr& second = lowering.swapped ? *expr.left : *expr.right;
    if (!expression(first, out) || !expression(second, out)) return false;
    emit(out, lowering.code);
    if (lowering.negated) emit(out, ActionCode::Not);
    return true;
  }

  StageError* error_;
};

}  // namespace

// Builds into a local vector so that a failure leaves *actions as it was. A null error is replaced
// by a dummy, while actions must be a valid pointer.
bool generateCode(const Program& program, std::vector<std::uint8_t>* actions, StageError* error) {
  StageError ignored;
  Generator generator(error ? error : &ignored);
  Bytes result;
  if (!generator.program(program, &result)) return false;
  *actions = std::move(result);
  return true;
}

}  // namespace swf::action
