/*
 * Collects the characters and scripts of one button and writes them out in the order they were
 * added. appendDefinition builds the character records in a buffer of their own first, because the
 * header ahead of them carries an offset that depends on their size. The characters are referred
 * to by id only, so dependencies() hands them out to be defined before the button.
 */
#include "swf/button.h"

#include "swf/bit_writer.h"
#include "swf/records.h"
#include "swf/tag_codes.h"
#include "swf/tag_writer.h"

namespace swf {

void Button::addShape(std::shared_ptr<const Character> shape, std::uint8_t states) {
  records_.push_back({std::move(shape), states});
}

void Button::addAction(std::vector<std::uint8_t> actions, std::uint16_t condition) {
  actions_.push_back({condition, std::move(actions)});
}

std::vector<std::shared_ptr<const Character>> Button::dependencies() const {
  std::vector<std::shared_ptr<const Character>> result;
  for (const auto& r : records_) result.push_back(r.character);
  return result;
}

void Button::appendDefinition(std::vector<std::uint8_t>& out) const {
  BitWriter records;
  // Each character is dereferenced here, so addShape must not be given null.
  for (const auto& r : records_) {
    records.writeU8(r.states);
    records.writeU16(r.character->id());
    records.writeU16(0);  // layer
    writeMatrix(records, Matrix{});
    writeEmptyCxformWithAlpha(records);
  }
  records.writeU8(0);  // end of records

  BitWriter body;
  body.writeU16(id());
  body.writeU8(0);  // not a menu button
  // The offset counts from its own field to the first condition-action record.
  std::size_t offset = actions_.empty() ? 0 : 2 + records.bytes().size();
  body.writeU16(static_cast<std::uint16_t>(offset));
  body.writeBytes(records.bytes());
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    const auto& a = actions_[i];
    bool last = i + 1 == actions_.size();
    // The size spans its own two bytes, two of condition and the actions, so 10 action bytes give
    // 14; 0 marks the last record.
    body.writeU16(last ? 0 : static_cast<std::uint16_t>(4 + a.actions.size()));
    body.writeU16(a.condition);
    body.writeBytes(a.actions);
  }
  appendTag(out, TagCode::DefineButton2, body.bytes());
}

}  // namespace swf
