#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace swf {

// Anything a movie defines once under a character id: bitmaps, shapes,
// buttons. Ids are handed out by the movie that makes the object.
class Character {
 public:
  explicit Character(std::uint16_t id) : id_(id) {}
  virtual ~Character() = default;
  Character(const Character&) = delete;
  Character& operator=(const Character&) = delete;

  std::uint16_t id() const { return id_; }

  // The characters this one refers to, in the order they must be defined.
  virtual std::vector<std::shared_ptr<const Character>> dependencies() const { return {}; }
  // Appends the whole definition tag, header included.
  virtual void appendDefinition(std::vector<std::uint8_t>& out) const = 0;

 private:
  std::uint16_t id_;
};

}  // namespace swf
