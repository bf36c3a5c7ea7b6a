#pragma once
// A QApplication for GoogleTest cases on the offscreen platform, and the Qt
// platform with its desktop parts replaced by recorders.

#include <QApplication>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "builder/app/qt_platform.h"

namespace windowtest {

// The application that qt_test_main.cpp makes for the whole run; it must
// go before the program's static objects do.
inline QApplication& qtApp() { return *static_cast<QApplication*>(QCoreApplication::instance()); }

class RecordingPlatform : public builder::app::QtPlatform {
 public:
  explicit RecordingPlatform(std::filesystem::path programFolder) : folder_(std::move(programFolder)) {}

  std::vector<std::string> messages;
  std::vector<std::filesystem::path> openedPages;
  std::optional<std::string> folderChoice;

  void showMessage(const std::string& text) override { messages.push_back(text); }
  void openPage(const std::filesystem::path& page) override { openedPages.push_back(page); }
  std::optional<std::string> pickFolder(const std::string&, const std::string&) override {
    return folderChoice;
  }
  std::filesystem::path programFolder() override { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace windowtest
