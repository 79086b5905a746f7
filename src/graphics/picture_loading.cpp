/*
 * Moves picture bytes from a file source into numbered bitmaps along two paths. loadImageNow reads
 * the file (or takes it from the cache), stores it and decodes it at once on the main thread.
 * ImageLoadJob instead hands a FileLoadRequest to the FileLoadQueue, which the loader drains one
 * request per serveOne call. The request's atomic state is stored with release after the bytes are
 * written, and poll reads it with acquire before it caches and decodes them.
 * PictureFiles::sourceFor first runs on the main thread, in every job's constructor, so the loader
 * only ever finds the source already made.
 */
#include "graphics/picture_loading.h"

#include <new>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "files/file_lookup.h"
#include "graphics/picture_formats.h"
#include "script/errors.h"
#include "script/script_thread.h"

namespace orv {

void FileLoadQueue::submit(std::shared_ptr<FileLoadRequest> request) {
  std::lock_guard<std::mutex> guard(lock_);
  requests_.push_back(std::move(request));
}

bool FileLoadQueue::serveOne(PictureFileSource& source) {
  std::shared_ptr<FileLoadRequest> request;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (requests_.empty()) return false;
    // The request is moved out under the lock and read with the lock released, so a slow read
    // never blocks submit, pending or clear.
    request = std::move(requests_.front());
    requests_.pop_front();
  }
  PictureRead result;
  // Any exception from the source becomes kFailed, so the loader thread does not unwind and the
  // job still reaches a final state.
  try {
    result =
        source.readInBackground(request->archive, request->name, kPictureReadLimit, request->bytes);
  } catch (...) {
    result = PictureRead::kFailed;
  }
  // tooLarge is written before the release store of state, so poll's acquire load is sure to see
  // it.
  request->tooLarge = result == PictureRead::kTooLarge;
  request->state.store(
      result == PictureRead::kFailed ? FileLoadRequest::kFailed : FileLoadRequest::kDone,
      std::memory_order_release);
  return true;
}

size_t FileLoadQueue::pending() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_.size();
}

void FileLoadQueue::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  requests_.clear();
}

std::string lowerSjisName(std::string_view name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(out[i]);
    // A lead byte skips its trail byte, so a trail byte in the 'A'..'Z' range (0x41 to 0x5A) keeps
    // its value. A lead byte at the very end just moves past the end.
    if (isSjisLeadByte(b)) {
      ++i;
    } else if (b >= 'A' && b <= 'Z') {
      out[i] = static_cast<char>(b + ('a' - 'A'));
    }
  }
  return out;
}

namespace {

// kFound and kTooLarge keep whatever bytes the look-up gave; every other status leaves out empty.
PictureRead fromLookup(const LookupResult& r, std::vector<uint8_t>& out) {
  switch (r.status) {
    case LookupResult::kFound: return PictureRead::kOk;
    case LookupResult::kTooLarge: return PictureRead::kTooLarge;
    default: out.clear(); return PictureRead::kFailed;
  }
}

std::optional<std::string_view> viewOf(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

}  // namespace

// Calling fileLookup here makes the engine's look-up on the main thread, before any background
// read needs it.
LookupPictureSource::LookupPictureSource(Engine& engine) : engine_(engine) { fileLookup(engine); }

PictureRead LookupPictureSource::readNow(const std::optional<std::string>& archive,
                                         const std::string& name, size_t capacity,
                                         std::vector<uint8_t>& out) {
  LookupResult r =
      fileLookup(engine_).readWithLookup(engine_.lookupPrompts(), viewOf(archive), name, capacity);
  // Look-up failures are raised here, before the bytes are taken; readInBackground never calls
  // this.
  raiseLookupFailure(engine_, r);
  out = std::move(r.bytes);
  return fromLookup(r, out);
}

PictureRead LookupPictureSource::readInBackground(const std::optional<std::string>& archive,
                                                  const std::string& name, size_t capacity,
                                                  std::vector<uint8_t>& out) {
  LookupResult r = fileLookup(engine_).readBackground(viewOf(archive), name, capacity);
  out = std::move(r.bytes);
  return fromLookup(r, out);
}

PictureFileSource& PictureFiles::sourceFor(Engine& engine) {
  // A plugged-in source always wins; lookupSource is made once and then reused.
  if (source) return *source;
  if (!lookupSource) lookupSource = std::make_unique<LookupPictureSource>(engine);
  return *lookupSource;
}

uint32_t loadImageNow(Engine& engine, int32_t number, const std::optional<std::string>& archive,
                      const std::string& name) {
  PictureFiles& files = engine.pictures;
  std::vector<uint8_t> bytes;
  std::span<const uint8_t> data;
  // A cache hit uses the cached bytes in place and skips the read entirely.
  if (auto hit = files.cache ? files.cache->lookUp(archive, name) : std::nullopt) {
    data = *hit;
  } else {
    const PictureRead read =
        files.sourceFor(engine).readNow(archive, name, kPictureReadLimit, bytes);
    // Larger files than the read buffer are refused like a picture without memory.
    if (read == PictureRead::kTooLarge || bytes.size() > kPictureReadLimit) return kBgCreateFailed;
    // A failed read becomes zero bytes. These are still stored in the cache and then load nothing,
    // with result 0.
    if (read == PictureRead::kFailed) bytes.clear();
    data = bytes;
    if (files.cache) files.cache->store(archive, name, data);
  }
  if (data.empty()) return kPictureOk;
  return decodePicture(data, engine.bitmaps, number);
}

ImageLoadJob::ImageLoadJob(ScriptThread& owner, int32_t number, std::string archive,
                           std::string name)
    : WaitObject(owner),
      files_(engineOf(owner).pictures),
      number_(number),
      archiveName_(std::move(archive)),
      fileName_(std::move(name)) {
  engineOf(owner).backgroundJobStarted();
  // Called only for its effect: it makes the source here on the main thread.
  files_.sourceFor(engineOf(owner));
  // An archive name whose first character is '0' leaves requestArchive_ unset (no archive). Any
  // other name, the empty one included, is passed on as it stands.
  if (archiveName_.empty() || archiveName_[0] != '0') requestArchive_ = archiveName_;
  request_ = std::make_shared<FileLoadRequest>();
  if (files_.cache) {
    // On a hit the request is completed at once and never queued. fromCache_ stops poll from
    // storing the same bytes again.
    if (auto hit = files_.cache->lookUp(requestArchive_, fileName_)) {
      request_->bytes.assign(hit->begin(), hit->end());
      request_->state.store(FileLoadRequest::kDone);
      fromCache_ = true;
      return;
    }
  }
  request_->archive = requestArchive_;
  request_->name = fileName_;
  files_.queue.submit(request_);
}

ImageLoadJob::~ImageLoadJob() { engineOf(owner_).backgroundJobEnded(); }

int ImageLoadJob::poll() {
  // Acquire pairs with serveOne's release store, so bytes and tooLarge are complete once state is
  // no longer kPending.
  const int state = request_->state.load(std::memory_order_acquire);
  if (state == FileLoadRequest::kPending) return 0;
  if (state == FileLoadRequest::kFailed) return -1;
  const std::vector<uint8_t>& bytes = request_->bytes;
  // Only newly read bytes that fit are cached.
  if (files_.cache && !fromCache_ && !request_->tooLarge)
    files_.cache->store(requestArchive_, fileName_, bytes);
  // Zero bytes load nothing and report nothing, as when loading at once.
  if (bytes.empty() && !request_->tooLarge) return 1;
  const char* names[] = {archiveName_.c_str(), fileName_.c_str()};
  if (request_->tooLarge || bytes.size() > kPictureReadLimit)
    raise_script_error(sjisf("何らかの要因によりメモリが確保できません"), owner_);
  uint32_t code;
  try {
    code = decodePicture(bytes, engineOf(owner_).bitmaps, number_);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  const char* format = nullptr;
  switch (code) {
    case kBmpNotWindows:
      format = "指定されたBMPファイル [ %s : %s ] はWindows用のデータではありません";
      break;
    case kBmpBadPlanes:
      format = "指定されたBMPファイル [ %s : %s ] はサポート外のプレーン数のデータです";
      break;
    case kPictureBadBitCount:
      // BG has no signature, so a bit-count failure on data that is not BMP may mean the file is
      // not BG at all; the message says so.
      format = isBmpData(bytes)
                   ? "指定されたBMPファイル [ %s : %s ] はサポート外のビットカウントのデータです"
                   : "指定されたファイル [ %s : %s ] "
                     "はBGではない、もしくはサポート外のビットカウントのデータです";
      break;
    case kBmpCompressed:
      format = "指定されたBMPファイル [ %s : %s ] は圧縮されているので扱えません";
      break;
    case kBmpBadSize:
      format = "指定されたBMPファイル [ %s : %s ] は無効なサイズのデータです";
      break;
    case kBgCreateFailed:
      // Unlike the immediate path, this path reports a memory failure without the file names.
      raise_script_error(sjisf("何らかの要因によりメモリが確保できません"), owner_);
    default: break;  // success, or a BMP whose bitmap could not be made: no message
  }
  if (format) raise_script_error(sjisf(format, names[0], names[1]), owner_);
  return 1;
}

}  // namespace orv
