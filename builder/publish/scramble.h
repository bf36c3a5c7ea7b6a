#pragma once
// Scrambling of the i-appli data chunks "data%d.zpk" (described for viewer
// authors in packer/FORMAT.md): every byte but the last is XORed with
// kScrambleTable[(p mod 256) + k], k being the chunk's last byte. Applying
// it twice gives the chunk back.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "builder/platform/desktop.h"
#include "builder/workfolder/tool_runs.h"
#include "builder/workfolder/workfolder.h"
#include "packer/format.h"

namespace builder {

inline constexpr std::size_t kScrambleTableSize = 656;
extern const std::array<std::uint8_t, kScrambleTableSize> kScrambleTable;

inline std::string chunkFileName(int n) { return packer::chunkName(n); }  // "data%d.zpk"

// Scrambles (or unscrambles) a chunk held in memory.
void scrambleBytes(std::span<std::uint8_t> chunk);

// Size of chunk n in the work folder; -1 when it is missing.
std::int64_t chunkFileSize(WorkFolder& folder, int n);

// Scrambles chunk n in place. The scrambled bytes go to a new file that
// replaces the chunk only once it is written whole, so a failure leaves the
// chunk as it was. 0, or -1 ("NO_FILE" is shown when the chunk is missing).
int scrambleChunk(WorkFolder& folder, Desktop& desktop, int n);

// Runs pelloc, counts the consecutive non-empty chunks from 0 and scrambles
// each. Gives the count K.
int makeMobileData(ToolRuns& runs, WorkFolder& folder, Desktop& desktop);

// The same with pelloc started first and the chunks taken later, so that
// pelloc packs the normalised frames while the movies are being made.
class MobileData {
 public:
  // Starts pelloc in the work folder; "NO_FILE" goes to `desktop`.
  MobileData(ToolRuns& runs, WorkFolder& folder, Desktop& desktop);
  // Waits for pelloc when finish() was not called (a build that stopped).
  ~MobileData();
  MobileData(const MobileData&) = delete;
  MobileData& operator=(const MobileData&) = delete;

  // Waits for pelloc, then counts and scrambles the chunks. Gives K.
  int finish();

 private:
  void wait();
  ToolRuns& runs_;
  WorkFolder& folder_;
  Desktop& desktop_;
  int run_;
};

}  // namespace builder
