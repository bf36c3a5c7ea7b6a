#include "builder/preview/ruffle_tags.h"

#include <algorithm>
#include <cctype>

namespace builder::preview {

std::string fitTags() {
  // The player keeps the stage's own size (so the emulator draws it pixel
  // for pixel, and its NEXT and PREV buttons with it) and is scaled as a
  // whole, nearest pixel, to the chosen size: the largest that fits the
  // window, or a zoom the author set with "+" and "-" ("0" fits again),
  // kept in sessionStorage for the pages that follow. The page has no
  // doctype, so the window's size is taken from window, never from the
  // root element.
  return "<style>ruffle-object,ruffle-embed{position:absolute!important;margin:0!important;"
         "left:var(--brixola-left,0);top:var(--brixola-top,0);"
         "width:240px!important;height:253px!important;"
         "transform-origin:0 0;transform:scale(var(--brixola-scale,1));"
         "image-rendering:pixelated;z-index:1}</style>"
         "<script>(function(){"
         "var W=240,H=253,K='brixola.previewZoom',R=document.documentElement;"
         "function saved(){try{var z=parseFloat(sessionStorage.getItem(K));return z>0?z:0}catch(e){return 0}}"
         "function fit(){return Math.min(innerWidth/W,innerHeight/H)}"
         "function place(){var z=saved()||fit();"
         "R.style.setProperty('--brixola-scale',String(z));"
         "R.style.setProperty('--brixola-left',Math.max(0,(innerWidth-W*z)/2)+'px');"
         "R.style.setProperty('--brixola-top',Math.max(0,(innerHeight-H*z)/2)+'px')}"
         "function choose(z){try{if(z)sessionStorage.setItem(K,String(z));else sessionStorage.removeItem(K)}"
         "catch(e){}place()}"
         "addEventListener('resize',place);"
         "addEventListener('keydown',function(e){"
         "if(e.ctrlKey||e.metaKey||e.altKey)return;"
         "var z=saved()||fit();"
         "if(e.key==='+'||e.key==='=')choose(Math.min(16,z*1.25));"
         "else if(e.key==='-')choose(Math.max(0.5,z/1.25));"
         "else if(e.key==='0')choose(0);"
         "else return;"
         "e.preventDefault()},true);"
         "place()})();</script>";
}

std::string ruffleTags(std::string_view scriptUrl) {
  // The configuration must exist before the emulator's script runs: it reads
  // window.RufflePlayer.config when it starts replacing the page's objects.
  std::string tags = fitTags();
  tags +=
      "<script>window.RufflePlayer=window.RufflePlayer||{};"
      "window.RufflePlayer.config={"
      "\"preferredRenderer\":\"canvas\","
      "\"splashScreen\":false,"
      "\"autoplay\":\"on\","
      "\"unmuteOverlay\":\"hidden\","
      "\"openUrlMode\":\"allow\","
      "\"openInNewTab\":null,"
      "\"warnOnUnsupportedContent\":false"
      "};</script>";
  tags += "<script src=\"";
  tags += scriptUrl;
  tags += "\"></script>";
  return tags;
}

std::string withRuffle(std::string_view page, std::string_view scriptUrl) {
  static constexpr std::string_view kBody = "<body";
  const auto at = std::search(page.begin(), page.end(), kBody.begin(), kBody.end(),
                              [](char a, char b) {
                                return std::tolower(static_cast<unsigned char>(a)) == b;
                              });
  const std::size_t offset = at == page.end() ? 0 : static_cast<std::size_t>(at - page.begin());
  std::string out;
  const std::string tags = ruffleTags(scriptUrl);
  out.reserve(page.size() + tags.size());
  out.append(page.substr(0, offset));
  out.append(tags);
  out.append(page.substr(offset));
  return out;
}

}  // namespace builder::preview
