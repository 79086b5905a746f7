#pragma once
// Loading picture files into numbered bitmaps: at once on the main thread, or as a background
// job whose file read is served by the loader and whose decoding happens when the waiting
// script thread is polled.
//
// Seams: the file look-up plugs in as a PictureFileSource; the loader serves FileLoadQueue
// requests by calling serveOne() (its own thread, or a test stepping it); the input layer
// supplies the skip-held test.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "graphics/image_cache.h"
#include "script/wait_object.h"

namespace orv {

class Engine;
class ScriptThread;

// Reads every file a picture load needs, with the full look-up (loose file, archive entry,
// game disc) and DSC decoding, so `out` receives the plain file bytes.
enum class PictureRead { kOk, kFailed, kTooLarge };
class PictureFileSource {
 public:
  virtual ~PictureFileSource() = default;
  // Main thread: may prompt for the disc, and raises when the file is nowhere.
  virtual PictureRead readNow(const std::optional<std::string>& archive, const std::string& name,
                              size_t capacity, std::vector<uint8_t>& out) = 0;
  // Loader thread: never prompts or raises; a missing file is kFailed.
  virtual PictureRead readInBackground(const std::optional<std::string>& archive,
                                       const std::string& name, size_t capacity,
                                       std::vector<uint8_t>& out) = 0;
};

// The source over the engine's file look-up; the default when no other was plugged in.
class LookupPictureSource : public PictureFileSource {
 public:
  // Makes the engine's look-up now (on the main thread) if it does not exist yet.
  explicit LookupPictureSource(Engine& engine);
  PictureRead readNow(const std::optional<std::string>& archive, const std::string& name,
                      size_t capacity, std::vector<uint8_t>& out) override;
  PictureRead readInBackground(const std::optional<std::string>& archive, const std::string& name,
                               size_t capacity, std::vector<uint8_t>& out) override;

 private:
  Engine& engine_;
};

// One background file read. The job keeps it alive until the loader has finished with it.
struct FileLoadRequest {
  enum State : int { kPending = 0, kDone = 1, kFailed = 2 };
  std::optional<std::string> archive;
  std::string name;
  std::vector<uint8_t> bytes;  // written by the loader before state leaves kPending
  bool tooLarge = false;
  std::atomic<int> state{kPending};
};

// The file requests of picture jobs, in order. Thread-safe.
class FileLoadQueue {
 public:
  void submit(std::shared_ptr<FileLoadRequest> request);
  // Serves the oldest request (one per call) with the source; false when none was waiting.
  bool serveOne(PictureFileSource& source);
  size_t pending() const;
  // Drops requests nobody waits for any more.
  void clear();

 private:
  mutable std::mutex lock_;
  std::deque<std::shared_ptr<FileLoadRequest>> requests_;
};

// The largest file a picture load accepts (the read buffer of a load).
constexpr size_t kPictureReadLimit = 8 * 1024 * 1024;
constexpr size_t kPictureNameLimit = 259;
constexpr uint32_t kImageCacheLimit = 64 * 1024 * 1024;

// Engine-wide picture-loading state. The cache survives restarts of the script machine.
struct PictureFiles {
  // Where files come from; null means the engine's file look-up.
  PictureFileSource* source = nullptr;
  std::unique_ptr<PictureFileSource> lookupSource;
  // The source to read with. First called on the main thread (every job does so when it is
  // made), so the loader thread only ever finds it made.
  PictureFileSource& sourceFor(Engine& engine);
  FileLoadQueue queue;
  std::unique_ptr<ImageCache> cache;
  // The input layer's skip-held test; while it answers true loads happen at once.
  std::function<bool()> skipHeld;
};

// Reads and decodes a picture into bitmap `number` at once: 0, or a PictureResult code. A file
// read as 0 bytes leaves the bitmap as it was and gives 0.
uint32_t loadImageNow(Engine& engine, int32_t number, const std::optional<std::string>& archive,
                      const std::string& name);

// The wait of a background load: polls the request, then decodes into its bitmap. Counted in
// the engine's background jobs for its whole life.
class ImageLoadJob : public WaitObject {
 public:
  // Names are lower-cased copies; the caller has refused over-long names.
  ImageLoadJob(ScriptThread& owner, int32_t number, std::string archive, std::string name);
  ~ImageLoadJob() override;
  int poll() override;

  bool fromCache() const { return fromCache_; }

 private:
  PictureFiles& files_;
  int32_t number_;
  std::string archiveName_;
  std::string fileName_;
  std::optional<std::string> requestArchive_;
  std::shared_ptr<FileLoadRequest> request_;
  bool fromCache_ = false;
};

// ASCII A-Z to a-z; both bytes of a Shift-JIS two-byte character stay as they are.
std::string lowerSjisName(std::string_view name);

}  // namespace orv
