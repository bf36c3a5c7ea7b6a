/*
 * Puts together the source text of the movie's scripts, which is compiled elsewhere.
 */
#include "segmenter/scripts.h"

#include "swf/action/compiler.h"

namespace segmenter {

std::string chainedStopScript(int lastStop) {
  return "ac_LastStopFlame=" + std::to_string(lastStop) + ";stop();";
}

std::string nextScript(const std::string& link) {
  const std::string test = "if ( this.currentFrame < (this. totalFrames-1) )";
  if (link.empty()) return test + "{ gotoFrame(this.currentFrame);play();}";
  const char* target = link == "./" ? "_blank" : "_self";
  // quoteString supplies the quotes around the link, so none are written here; the target needs
  // its own.
  return test + " play();else{ nextFrame();getURL(" + swf::action::quoteString(link) + ", \"" + target + "\");}";
}

// "./" and "index.html" are kept as links, while "none" gives an empty string.
std::string linkText(const std::string& argument) {
  return argument.find('.') != std::string::npos ? argument : std::string();
}

}  // namespace segmenter
