// How the browser command lines are made from $BROWSER.

#include "builder/preview/browser.h"

#include <gtest/gtest.h>

namespace {

using Commands = std::vector<std::vector<std::string>>;

// An unset, empty or all-colon variable falls back to xdg-open. Colons separate alternatives, and
// spaces split words with no quoting, so "/opt/my browser" becomes two arguments. The URL replaces
// %s or is added last, %% gives one percent sign, and ";" stays ordinary text within its argument.
TEST(BrowserCommands, FollowTheBrowserVariable) {
  const std::string url = "http://127.0.0.1:8000/a%20b.html";
  struct Case {
    const char* variable;
    Commands commands;
  } cases[] = {
      {nullptr, {{"xdg-open", url}}},
      {"", {{"xdg-open", url}}},
      {"::", {{"xdg-open", url}}},
      {"firefox", {{"firefox", url}}},
      {"/opt/my browser", {{"/opt/my", "browser", url}}},
      {"chromium --new-window %s", {{"chromium", "--new-window", url}}},
      {"w3m:lynx", {{"w3m", url}, {"lynx", url}}},
      {"echo 100%% %s", {{"echo", "100%", url}}},
      {"tool --url=%s;rm", {{"tool", "--url=" + url + ";rm"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(preview::browserCommands(c.variable, url), c.commands)
        << (c.variable ? c.variable : "(unset)");
  }
}

}  // namespace
