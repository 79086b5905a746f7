// $90 instructions that load picture files and size the picture file cache.

#include <memory>

#include "base/text_encoding.h"
#include "engine/engine.h"
#include "graphics/graphics_ops.h"
#include "graphics/picture_formats.h"
#include "graphics/picture_loading.h"
#include "platform/clock.h"
#include "script/errors.h"
#include "script/instruction_set.h"
#include "script/script_thread.h"

namespace orv {

namespace {

// A picture name from script memory; longer names than the job's fields hold are refused.
std::string pictureName(ScriptThread& t, uint32_t address) {
  std::string_view name = t.string(address);
  // The limit is in bytes, so a two-byte Shift-JIS character counts twice; exactly
  // kPictureNameLimit bytes still passes.
  if (name.size() > kPictureNameLimit)
    raise_script_error(sjisf("指定されたファイル名 [ %s ] は%d文字を超えています",
                             std::string(name).c_str(), static_cast<int>(kPictureNameLimit)),
                       t);
  return std::string(name);
}

// Formats for loadImageNow results. Unlike ImageLoadJob::poll, a bad bit count always gets the
// combined BG/BMP wording, and a memory failure names the file.
const char* immediateMessage(uint32_t code) {
  switch (code) {
    case kBmpNotWindows:
      return "指定されたBMPファイル [ %s : %s ] はWindows用のデータではありません";
    case kBmpBadPlanes:
      return "指定されたBMPファイル [ %s : %s ] はサポート外のプレーン数のデータです";
    case kPictureBadBitCount:
      return "指定されたBG/BMPファイル [ %s : %s ] はサポート外のビットカウントのデータです";
    case kBmpCompressed: return "指定されたBMPファイル [ %s : %s ] は圧縮されているので扱えません";
    case kBmpBadSize: return "指定されたBMPファイル [ %s : %s ] は無効なサイズのデータです";
    case kBgCreateFailed:
      return "指定されたBG/BMPファイル [ %s : %s ] はメモリ不足のため読み込めません";
    default: return nullptr;  // success, or a BMP whose bitmap could not be made
  }
}

}  // namespace

int op_setPictureCache(ScriptThread& t) {
  const int32_t size = t.popInt();
  // 0..kImageCacheLimit inclusive is accepted, and 0 means no cache at all.
  if (size < 0 || static_cast<uint32_t>(size) > kImageCacheLimit)
    raise_script_error(sjisf("無効なキャッシュサイズ [ %d ] が指定されました", size), t);
  PictureFiles& files = engineOf(t).pictures;
  // The old cache is dropped before the new one is made, so nothing carries over and the two never
  // exist together.
  files.cache.reset();
  if (size != 0)
    files.cache = std::make_unique<ImageCache>(engineOf(t).clock(), static_cast<uint32_t>(size));
  return kContinue;
}

int op_loadPicture(ScriptThread& t) {
  const uint32_t fileAddress = t.pop();
  const uint32_t archiveAddress = t.pop();
  // The number is pushed first, then the archive name, then the file name.
  const int32_t n = t.popInt();
  checkBitmapNumber(t, n);
  if (fileAddress == 0)
    raise_script_error(sjisf("ファイル名へのポインタにNULLが指定されています"), t);
  std::optional<std::string> archive;
  // A null archive address gives no archive (nullopt), which is not the same as an empty name.
  if (archiveAddress != 0) archive = pictureName(t, archiveAddress);
  const std::string name = pictureName(t, fileAddress);

  PictureFiles& files = engineOf(t).pictures;
  // While skip is held the load runs at once and no wait is installed. The names keep their case
  // here; the job gets lower-cased copies.
  if (files.skipHeld && files.skipHeld()) {
    const uint32_t code = loadImageNow(engineOf(t), n, archive, name);
    if (const char* format = immediateMessage(code))
      raise_script_error(sjisf(format, archive.value_or("").c_str(), name.c_str()), t);
    return kContinue;
  }
  t.installWait(std::make_unique<ImageLoadJob>(t, n, lowerSjisName(archive.value_or("")),
                                               lowerSjisName(name)));
  return kWaitInstalled;
}

}  // namespace orv
