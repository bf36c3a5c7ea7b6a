// Shapes and buttons against the bytes of tags from a reference movie.
#include <gtest/gtest.h>

#include "swf/bitmap.h"
#include "swf/button.h"
#include "swf/shape.h"
#include "swf/tag_codes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A one-entry palette with every index 0 is the smallest valid content. The shape's tag holds only
// the bitmap's id and fill matrix, so the pixels themselves don't matter to these tests.
std::shared_ptr<swf::Bitmap> plainBitmap(std::uint16_t id, int w, int h) {
  swf::PngPixels pixels;
  pixels.kind = swf::PngPixels::Kind::Palette;
  pixels.width = static_cast<std::uint32_t>(w);
  pixels.height = static_cast<std::uint32_t>(h);
  pixels.palette = {{0, 0, 0}};
  pixels.indices.assign(static_cast<std::size_t>(w * h), 0);
  std::string error;
  auto bitmap = swf::Bitmap::fromPixels(id, pixels, &error);
  EXPECT_TRUE(bitmap) << error;
  return bitmap;
}

// Draws from the origin to the right, down, left and back up. With y pointing down, the inside
// lies to the right of each edge, which is why the callers set a right fill before calling this.
// The result is the whole tag, header included.
Bytes rectangle(std::shared_ptr<swf::Shape> shape, double w, double h) {
  shape->drawLineTo(w, 0);
  shape->drawLineTo(w, h);
  shape->drawLineTo(0, h);
  shape->drawLineTo(0, 0);
  Bytes out;
  shape->appendDefinition(out);
  return out;
}

TEST(Shape, BitmapFilledRectangleAsTheReferenceWritesIt) {
  auto shape = std::make_shared<swf::Shape>(9);
  shape->setRightFill(shape->addBitmapFill(plainBitmap(10, 48, 13), swf::kFillRepeatingBitmap));
  // The header 0x0821 is code 32 with length 33. After the id come the bounds, then one fill of
  // type 0x40 with bitmap id 10 and a matrix of scale 20, because a bitmap pixel covers 20 twips.
  const Bytes expected = {0x21, 0x08, 0x09, 0x00, 0x58, 0x00, 0x78, 0x00, 0x00, 0x82, 0x00, 0x01,
                          0x40, 0x0a, 0x00, 0xd9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x10,
                          0x13, 0xc8, 0xf0, 0x38, 0x50, 0x4e, 0x48, 0x81, 0xc3, 0x7e, 0x00};
  EXPECT_EQ(rectangle(shape, 48, 13), expected);
  // The shape has to report the bitmap whose id it uses, since that bitmap must be defined earlier
  // in the file.
  ASSERT_EQ(shape->dependencies().size(), 1u);
  EXPECT_EQ(shape->dependencies()[0]->id(), 10);
}

TEST(Shape, SolidRectanglesAsTheReferenceWritesThem) {
  struct Case {
    std::uint16_t id;
    double w, h;
    Bytes expected;
  };
  // The two sizes need different field widths in the bounds: 240 pixels are 4800 twips and fit 14
  // signed bits, while 640 pixels are 12800 and need 15.
  const Case cases[] = {
      {3, 240, 13, {0x1e, 0x08, 0x03, 0x00, 0x70, 0x00, 0x09, 0x60, 0x00, 0x00, 0x08, 0x20, 0x01, 0x00, 0x00, 0x00,
                    0x00, 0xff, 0x00, 0x10, 0x13, 0xe0, 0x96, 0x07, 0x0a, 0x09, 0xe1, 0x6a, 0x07, 0x0d, 0xf8, 0x00}},
      {4, 480, 640, {0x21, 0x08, 0x04, 0x00, 0x78, 0x00, 0x04, 0xb0, 0x00, 0x00, 0x19, 0x00, 0x00, 0x01, 0x00, 0x00,
                     0x00, 0x00, 0xff, 0x00, 0x10, 0x13, 0xe8, 0x96, 0x03, 0xd5, 0x90, 0x07, 0xa5, 0xa8, 0x0f, 0x59,
                     0xc0, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    auto shape = std::make_shared<swf::Shape>(c.id);
    // DefineShape3 stores fill colours with an alpha byte, hence the 0xff after the three zeros in
    // the expected bytes.
    shape->setRightFill(shape->addSolidFill(0, 0, 0, 0xff));
    EXPECT_EQ(rectangle(shape, c.w, c.h), c.expected) << c.w << "x" << c.h;
    EXPECT_TRUE(shape->dependencies().empty());
  }
}

TEST(Shape, BoundsFollowThePointsDrawn) {
  auto shape = std::make_shared<swf::Shape>(1);
  shape->setRightFill(shape->addSolidFill(1, 2, 3, 4));
  shape->drawLineTo(-5, 10);
  shape->drawLineTo(7, -2);
  // The order is xMin, xMax, yMin, yMax in twips: -5 * 20, 7 * 20, -2 * 20 and 10 * 20. The
  // outline is left open, as bounds depend on points and not on closing.
  EXPECT_EQ(shape->bounds(), (swf::Rect{-100, 140, -40, 200}));
}

// Edges take at most 17 bits: a side of 240 x 4000 pixels (80000 twips) is
// drawn in two pieces, and the pieces still close the shape.
TEST(Shape, LongEdgesAreSplit) {
  auto shape = std::make_shared<swf::Shape>(1);
  shape->setRightFill(shape->addSolidFill(0, 0, 0, 255));
  Bytes big = rectangle(shape, 240, 4000);
  auto small = std::make_shared<swf::Shape>(1);
  small->setRightFill(small->addSolidFill(0, 0, 0, 255));
  // 3000 pixels are 60000 twips, below the 65535 that 17 signed bits can hold, so this shape needs
  // no split and serves as the measure.
  Bytes ok = rectangle(small, 240, 3000);
  EXPECT_EQ(shape->bounds(), (swf::Rect{0, 4800, 0, 80000}));
  // Two more edges of 2 + 4 + 1 + 1 + 17 bits each than the 3000-pixel shape.
  EXPECT_GT(big.size(), ok.size() + 5);
}

TEST(Button, FourStatesWithAReleaseAction) {
  swf::Button button(0x11);
  const std::uint16_t shapeIds[] = {0x12, 0x14, 0x16, 0x18};
  const std::uint8_t states[] = {swf::kButtonUp, swf::kButtonOver, swf::kButtonDown, swf::kButtonHit};
  // One shape for each state, so each record carries a single state bit: 1, 2, 4 or 8.
  for (int i = 0; i < 4; ++i) button.addShape(std::make_shared<swf::Shape>(shapeIds[i]), states[i]);
  // gotoFrame(ac_LastStopFlame+1);play();
  Bytes actions = {0x96, 0x12, 0x00, 0x00, 'a', 'c', '_', 'L', 'a', 's', 't', 'S', 't', 'o', 'p', 'F', 'l', 'a',
                   'm',  'e',  0x00, 0x1c, 0x96, 0x03, 0x00, 0x00, 0x31, 0x00, 0x0a, 0x9f, 0x01, 0x00, 0x00, 0x06, 0x00};
  button.addAction(actions, swf::kConditionReleaseInside);
  // The length 0x49 = 73 is past the short header's limit, so the long form is used. The offset
  // 0x1f = 31 counts from its own field: 2 for itself, four records of 7 and the end byte. The
  // action's size of 0 marks it as the last, and 0x0008 is its condition.
  Bytes expected = {0xbf, 0x08, 0x49, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x1f, 0x00, 0x01, 0x12, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x02, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x16, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x08, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00};
  expected.insert(expected.end(), actions.begin(), actions.end());
  Bytes out;
  button.appendDefinition(out);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(button.dependencies().size(), 4u);
}

TEST(Button, WithoutActionsHasOffsetZero) {
  swf::Button button(0x1a);
  const std::uint16_t shapeIds[] = {0x1b, 0x1d, 0x1f, 0x21};
  // The bits run in the order up, over, down, hit.
  for (int i = 0; i < 4; ++i) button.addShape(std::make_shared<swf::Shape>(shapeIds[i]), std::uint8_t(1 << i));
  // The body is 2 + 1 + 2 + 28 + 1 = 34 bytes, which still fits the short header. The offset stays
  // 0 because no actions follow the end byte.
  const Bytes expected = {0xa2, 0x08, 0x1a, 0x00, 0x00, 0x00, 0x00, 0x01, 0x1b, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x02, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x1f, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x08, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  Bytes out;
  button.appendDefinition(out);
  EXPECT_EQ(out, expected);
}

TEST(Button, SeveralActionsChainTheirSizes) {
  swf::Button button(1);
  button.addShape(std::make_shared<swf::Shape>(2), swf::kButtonUp);
  button.addAction({0x07, 0x00}, 0x0008);
  button.addAction({0x06, 0x00}, 0x0004);
  Bytes out;
  button.appendDefinition(out);
  // header 2, id 2, flags 1, offset 2 (= 2 + 7 + 1), record 7, end 1, then the actions.
  const Bytes tail = {0x06, 0x00, 0x08, 0x00, 0x07, 0x00, 0x00, 0x00, 0x04, 0x00, 0x06, 0x00};
  ASSERT_GT(out.size(), tail.size());
  EXPECT_EQ(Bytes(out.end() - static_cast<long>(tail.size()), out.end()), tail);
  EXPECT_EQ(out[5], 10);
  EXPECT_EQ(out[6], 0);
}

}  // namespace
