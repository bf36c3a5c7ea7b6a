// scramble_chunks FILE...: scrambles each data chunk file in place with the
// comic builder's own routine, as a publication does (applying it twice
// gives the chunk back). Lets the reader's tests make published chunks from
// pelloc's output without a whole build.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "builder/publish/scramble.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scramble_chunks FILE...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && !in) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    in.close();
    builder::scrambleBytes(bytes);
    std::ofstream out(argv[i], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
