#include "graphics/picture_loading.h"

#include <new>

#include "graphics/picture_formats.h"
#include "script/engine.h"
#include "script/errors.h"
#include "script/script_thread.h"
#include "script/text_encoding.h"

namespace orv {

void FileLoadQueue::submit(std::shared_ptr<FileLoadRequest> request) {
  std::lock_guard<std::mutex> guard(lock_);
  requests_.push_back(std::move(request));
}

bool FileLoadQueue::serveOne(PictureFileSource* source) {
  std::shared_ptr<FileLoadRequest> request;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (requests_.empty()) return false;
    request = std::move(requests_.front());
    requests_.pop_front();
  }
  bool ok = true;
  if (source) {
    try {
      ok = source->readFile(request->archive, request->name, request->bytes);
    } catch (...) {
      ok = false;
    }
  } else {
    request->bytes.clear();
  }
  request->state.store(ok ? FileLoadRequest::kDone : FileLoadRequest::kFailed,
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
    if (isSjisLeadByte(b)) {
      ++i;
    } else if (b >= 'A' && b <= 'Z') {
      out[i] = static_cast<char>(b + ('a' - 'A'));
    }
  }
  return out;
}

uint32_t loadImageNow(Engine& engine, int32_t number, const std::optional<std::string>& archive,
                      const std::string& name) {
  PictureFiles& files = engine.pictures;
  std::vector<uint8_t> bytes;
  std::span<const uint8_t> data;
  if (auto hit = files.cache ? files.cache->lookUp(archive, name) : std::nullopt) {
    data = *hit;
  } else {
    if (files.source && !files.source->readFile(archive, name, bytes)) bytes.clear();
    if (bytes.size() > kPictureReadLimit) return kBgCreateFailed;
    data = bytes;
    if (files.cache) files.cache->store(archive, name, data);
  }
  if (data.empty()) return kPictureOk;
  return decodePicture(data, engine.bitmaps, number);
}

ImageLoadJob::ImageLoadJob(ScriptThread& owner, int32_t number, std::string archive,
                           std::string name)
    : WaitObject(owner),
      files_(owner.engine().pictures),
      number_(number),
      archiveName_(std::move(archive)),
      fileName_(std::move(name)) {
  files_.liveJobs.fetch_add(1);
  if (archiveName_.empty() || archiveName_[0] != '0') requestArchive_ = archiveName_;
  request_ = std::make_shared<FileLoadRequest>();
  if (files_.cache) {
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

ImageLoadJob::~ImageLoadJob() { files_.liveJobs.fetch_sub(1); }

int ImageLoadJob::poll() {
  const int state = request_->state.load(std::memory_order_acquire);
  if (state == FileLoadRequest::kPending) return 0;
  if (state == FileLoadRequest::kFailed) return -1;
  const std::vector<uint8_t>& bytes = request_->bytes;
  if (files_.cache && !fromCache_) files_.cache->store(requestArchive_, fileName_, bytes);
  // Zero bytes load nothing and report nothing, as when loading at once.
  if (bytes.empty()) return 1;
  const char* names[] = {archiveName_.c_str(), fileName_.c_str()};
  if (bytes.size() > kPictureReadLimit)
    raise_script_error(sjisf("何らかの要因によりメモリが確保できません"), owner_);
  uint32_t code;
  try {
    code = decodePicture(bytes, owner_.engine().bitmaps, number_);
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
      raise_script_error(sjisf("何らかの要因によりメモリが確保できません"), owner_);
    default: break;  // success, or a BMP whose bitmap could not be made: no message
  }
  if (format) raise_script_error(sjisf(format, names[0], names[1]), owner_);
  return 1;
}

}  // namespace orv
