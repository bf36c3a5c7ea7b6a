// The preview server needs a Qt application object, as brixola and
// brixola-cli have; its event loop never runs here, as in a busy build.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
