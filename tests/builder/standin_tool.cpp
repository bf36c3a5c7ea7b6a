// A stand-in for the three tools, so that builder tests can choose frame and
// movie sizes exactly. It acts by the name it was started under:
//   nubra OUT IN ...   writes the frame anew as it was staged (the test wrote
//                      it final), as the real one replaces it; when IN is
//                      named by STANDIN_NUBRA_FAIL, prints "can not open
//                      image" (or the line STANDIN_NUBRA_SAYS, nothing when
//                      it is "-") and writes nothing
//   vexmo LINK F...    writes out.swf: a text header naming the link and the
//                      frames, padded to STANDIN_MOVIE_PERCENT % of the
//                      frames' total size plus STANDIN_MOVIE_EXTRA bytes;
//                      nothing without frames, or on the run numbered
//                      STANDIN_VEXMO_SILENT_RUN (from 1)
//   pelloc             writes eft.bin, merge and one data%d.zpk per entry of
//                      STANDIN_CHUNKS ("153600,0,-": a size, or - for none)
// Every run appends its command line to standin.log in the work folder (where
// the tool lies, also when it runs in another folder; under any other name,
// its current folder).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

long envNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

long sizeOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<long>(in.tellg()) : 0;
}

// The work folder: where the tool itself lies.
std::string workFolder;

// Runs going side by side count one after another.
int runCount(const std::string& tool) {
  std::string file = workFolder + "standin." + tool + ".count";
  const int lock = ::open((workFolder + "standin.lock").c_str(), O_CREAT | O_RDWR, 0666);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  int count = 0;
  std::ifstream(file) >> count;
  ++count;
  std::ofstream(file) << count;
  if (lock >= 0) ::close(lock);
  return count;
}

void writeSized(const std::string& path, std::string content, long size, unsigned seed) {
  if (size < 0) return;
  unsigned state = seed;
  while (static_cast<long>(content.size()) < size) {
    state = state * 1103515245u + 12345u;
    content += static_cast<char>((state >> 16) & 0xFF);
  }
  content.resize(static_cast<std::size_t>(size));
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

int main(int argc, char** argv) {
  std::string tool = argv[0];
  if (const auto slash = tool.find_last_of('/'); slash != std::string::npos) workFolder = tool.substr(0, slash + 1);
  tool = tool.substr(tool.find_last_of('/') + 1);
  // Under its own name it keeps its notes in its current folder.
  if (tool != "nubra" && tool != "vexmo" && tool != "pelloc") workFolder.clear();
  {
    std::ofstream log(workFolder + "standin.log", std::ios::app);
    log << tool;
    for (int i = 1; i < argc; ++i) log << ' ' << argv[i];
    log << '\n';
  }
  if (tool == "nubra" && argc >= 3) {
    const char* failing = std::getenv("STANDIN_NUBRA_FAIL");
    if (failing && std::string(failing) == argv[2]) {
      const char* says = std::getenv("STANDIN_NUBRA_SAYS");
      const std::string line = says && *says ? says : "can not open image";
      if (line != "-") std::printf("w=0 h=0\n%s\n", line.c_str());
      return 1;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string temporary = std::string(argv[1]) + ".standin";
    std::ofstream(temporary, std::ios::binary) << content.str();
    std::rename(temporary.c_str(), argv[1]);
  } else if (tool == "vexmo") {
    int run = runCount("vexmo");
    if (argc < 3 || run == envNumber("STANDIN_VEXMO_SILENT_RUN", 0)) {
      std::printf("can not load %s\n", argc < 3 ? "frames" : argv[2]);
      return 1;
    }
    long total = 0;
    std::string header = "STANDIN-SWF link=" + std::string(argv[1]) + " frames=";
    for (int i = 2; i < argc; ++i) {
      total += sizeOf(argv[i]);
      header += std::string(argv[i]) + ";";
    }
    header += "\n";
    long size = total * envNumber("STANDIN_MOVIE_PERCENT", 100) / 100 + envNumber("STANDIN_MOVIE_EXTRA", 1000);
    if (size < static_cast<long>(header.size())) size = static_cast<long>(header.size());
    // The padding follows from the command alone, as a real movie does.
    unsigned seed = 2166136261u;
    for (unsigned char c : header) seed = (seed ^ c) * 16777619u;
    writeSized("out.swf", header, size, seed);
  } else if (tool == "pelloc") {
    std::ofstream("eft.bin", std::ios::binary) << "EFT";
    std::ofstream("merge", std::ios::binary) << "MERGE";
    const char* spec = std::getenv("STANDIN_CHUNKS");
    std::stringstream chunks(spec ? spec : "");
    std::string item;
    for (int n = 0; std::getline(chunks, item, ','); ++n) {
      if (item == "-") continue;
      writeSized("data" + std::to_string(n) + ".zpk", "", std::strtol(item.c_str(), nullptr, 10),
                 static_cast<unsigned>(n + 7));
    }
  }
  return 0;
}
