#pragma once
// Reads a publish folder as its readers would and says whether it reads in
// full: both launcher pages of "flash" lead through a chain of movies that
// are all there; "docomo" holds its page and a whole set of chunks that the
// packer's reader parses; with the web edition, comic.json names chunks and
// pictures that are all there, and the chunks hold its frame count.
// Fingerprints of the two halves let a test tell which publication it is.

#include <filesystem>
#include <string>
#include <vector>

namespace buildertest {

struct PublicationReading {
  std::vector<std::string> faults;  // what does not read; empty when all does
  std::string flash;                // the launcher pages and the movies they reach
  std::string data;                 // docomo's page and chunks, and comic.json with all it names
  bool whole() const { return faults.empty(); }
  std::string faultText() const;
  bool operator==(const PublicationReading& other) const {
    return faults == other.faults && flash == other.flash && data == other.data;
  }
};

PublicationReading readPublication(const std::filesystem::path& publishFolder, bool web);

// The movie names that a movie (or a launcher page) leads to, in order.
std::vector<std::string> moviesNamedIn(const std::string& bytes);

}  // namespace buildertest
