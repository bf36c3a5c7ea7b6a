#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/character.h"

namespace swf {

// A DefineButton2: one record per added character with its state flags
// (kButtonUp | kButtonOver | ...), at layer 0 with an identity matrix, and
// condition-action records for the scripts.
class Button final : public Character {
 public:
  explicit Button(std::uint16_t id) : Character(id) {}

  void addShape(std::shared_ptr<const Character> shape, std::uint8_t states);
  // actions: a compiled action list including its final 0x00.
  void addAction(std::vector<std::uint8_t> actions, std::uint16_t condition);

  std::vector<std::shared_ptr<const Character>> dependencies() const override;
  void appendDefinition(std::vector<std::uint8_t>& out) const override;

 private:
  struct Record {
    std::shared_ptr<const Character> character;
    std::uint8_t states;
  };
  struct CondAction {
    std::uint16_t condition;
    std::vector<std::uint8_t> actions;
  };
  std::vector<Record> records_;
  std::vector<CondAction> actions_;
};

}  // namespace swf
