#pragma once
// Staging and normalising the frames of a build: frame i is copied into the
// work folder as "i.png" and normalised there by nubra, or taken from the
// frame cache when nubra has made it before. Up to ToolRuns::jobs() runs go
// at once; the build takes the frames in order, each once it is done, so
// every later step sees the same files as when they were made one after
// another. With one job the frames go one after another as before: each is
// selected, staged and normalised before the next is touched.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builder/build/frame_cache.h"
#include "builder/build/frame_reader.h"
#include "builder/platform/build_options.h"
#include "builder/platform/desktop.h"
#include "builder/workfolder/tool_runs.h"
#include "builder/workfolder/workfolder.h"

namespace builder {

// A file's identity: the tools replace a file by renaming a new one over
// it, so a file that keeps its identity through a run was not rewritten.
struct FileId {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileId&) const = default;
};
FileId fileIdOf(const std::filesystem::path& path);

class FrameNormaliser {
 public:
  // The frames are selected on `desktop` and normalised as `options` say
  // at the moment each is started. They are read by `reader` when the
  // build shares its reading of the frames (it must read `frames`, and
  // hash them), otherwise by a reader of the normaliser's own.
  FrameNormaliser(Desktop& desktop, BuildOptions& options, ToolRuns& runs, const WorkFolder& folder,
                  const std::vector<std::string>& frames, const std::string& grayWord,
                  FrameReader* reader = nullptr);
  // Waits for the runs still going.
  ~FrameNormaliser();
  FrameNormaliser(const FrameNormaliser&) = delete;
  FrameNormaliser& operator=(const FrameNormaliser&) = delete;

  // Returns once frame i (and every frame before it) is normalised, having
  // started later frames as runs end. Frames are asked for in order.
  void waitFor(int i);
  // The build stops at frame `last`: waits for the runs already started and
  // removes the frames staged after `last`, so the work folder holds what a
  // build one frame after another would have left.
  void stopAt(int last);

  // Why frame i could not be staged (the whole message), or "" when it was.
  const std::string& stagingMessage(int i) const { return stagingMessage_[i]; }
  // nubra's last line ("no output" when it printed none) when it left frame
  // i as staged, or "".
  const std::string& nubraFailure(int i) const { return nubraFailure_[i]; }

 private:
  // Stages frame i (or takes it from the cache) and starts nubra on it.
  void start(int i);
  // The staging half of start: reads the options for the frame.
  void prepare(int i);
  void launch(int i);
  // Starts frames while fewer than jobs() run, up to the lookahead past upTo.
  void startWhileFree(int upTo);
  void finish(int i, const std::string& output);
  // Waits for a run to end; with upTo, starts the next frames before the
  // ended one is finished.
  bool waitForOne(std::optional<int> upTo);
  int running() const;
  void showFinished(int upTo);

  ToolRuns& runs_;
  const WorkFolder& folder_;
  Desktop& desktop_;
  BuildOptions& options_;
  const std::vector<std::string>& frames_;
  const int n_;
  const int jobs_;
  const int lookahead_;  // how far past the frame asked for staging may go
  const std::string grayWord_;
  std::optional<FrameCache> cache_;
  Digest normaliser_{};  // identifies the nubra build
  std::optional<FrameReader> ownReader_;
  FrameReader* reader_;

  int next_ = 0;                 // the next frame to start
  int selected_ = -1;            // the last frame shown selected
  std::vector<int> runOf_;       // per frame: the platform's run number, -1 when none
  std::vector<char> prepared_;   // per frame: staged or taken from the cache, or failed to
  std::vector<char> done_;       // per frame
  std::vector<std::string> key_; // per frame: its cache key, empty when not cached
  std::vector<Digest> staged_;   // per frame: the digest of the staged bytes
  std::vector<FileId> stagedId_; // per frame: the staged file before nubra ran
  std::vector<std::string> command_;  // per frame: nubra's command line, once staged
  std::vector<std::string> stagingMessage_;
  std::vector<std::string> nubraFailure_;
};

}  // namespace builder
