// The desktop file chooser run as a program: the arguments each chooser gets and how its
// answer is read, with stand-in choosers on PATH.

#include "platform/posix/file_chooser.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "base/text_encoding.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class FileChooser : public testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "orvchooser-XXXXXX").string();
    folder = mkdtemp(t.data());
    if (const char* p = std::getenv("PATH")) oldPath = p;
    setenv("PATH", folder.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    fs::remove_all(folder);
  }
  // A stand-in chooser that prints `out` and exits with `status`.
  void chooser(const std::string& name, const std::string& out, int status) {
    const fs::path p = folder / name;
    std::ofstream(p) << "#!/bin/sh\nprintf '%s\\n' '" << out << "'\nexit " << status << "\n";
    chmod(p.c_str(), 0755);
  }

  FileDialogRequest request() {
    FileDialogRequest r;
    r.save = true;
    r.title = utf8ToCp932("保存");
    r.filterName = utf8ToCp932("セーブ");
    r.extension = "dat";
    r.folder = "/games/save";
    return r;
  }

  fs::path folder;
  std::string oldPath;
};

TEST_F(FileChooser, ArgumentsForEachChooser) {
  EXPECT_THAT(fileChooserArguments("zenity", request()),
              ElementsAre("--file-selection", "--save", "--confirm-overwrite", "--title=保存",
                          "--filename=/games/save/", "--file-filter=セーブ(*.dat) | *.dat"));
  FileDialogRequest open = request();
  open.save = false;
  open.title.clear();
  EXPECT_THAT(fileChooserArguments("kdialog", open),
              ElementsAre("--getopenfilename", "/games/save/", "*.dat|セーブ(*.dat)"));
}

TEST_F(FileChooser, AnswersChosenCancelledOrUnavailable) {
  using S = FileDialogAnswer::Status;
  EXPECT_EQ(runDesktopFileChooser(request()).status, S::kUnavailable);  // none installed

  chooser("zenity", "/games/save/slot1", 0);
  FileDialogAnswer a = runDesktopFileChooser(request());
  EXPECT_EQ(a.status, S::kChosen);
  EXPECT_EQ(a.path, "/games/save/slot1.dat");  // the default extension

  chooser("zenity", "", 1);
  EXPECT_EQ(runDesktopFileChooser(request()).status, S::kCancelled);

  // A chooser that cannot show itself gives way to the next.
  chooser("zenity", "", 255);
  EXPECT_EQ(runDesktopFileChooser(request()).status, S::kUnavailable);
  chooser("kdialog", "/games/save/a.sav", 0);
  a = runDesktopFileChooser(request());
  EXPECT_EQ(a.status, S::kChosen);
  EXPECT_EQ(a.path, "/games/save/a.sav");
}

}  // namespace
}  // namespace orv
