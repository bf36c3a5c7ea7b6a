// GoogleTest's main for the Qt tests: one QApplication for the whole run,
// destroyed before the process's static objects.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
