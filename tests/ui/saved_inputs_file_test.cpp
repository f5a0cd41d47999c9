// The inputs kept from one start to the next: the file's round trip, the case table both
// windows share, that a file is written whole or not at all, and when the window saves.

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>

#include "saved_inputs_cases.h"
#include "support/unopenable_entry.h"
#include "ui/saved_inputs_file.h"
#include "window_fixture.h"

namespace zelkora::testing {
namespace {

QString Q(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

TEST(SavedInputsFile, WhatIsSavedComesBack) {
  // The strings hold what a settings format could take as its own syntax: a comma, an equals sign,
  // a semicolon, quotes, a backslash, and spaces at either end, which must come back untrimmed.
  const TSavedInputs rows[] = {
      {},
      {"/home/u/fw, v2/image.bin", "esp-garage.local", "3232", false, "$1F40", true, true},
      {"/tmp/ä ö ü/ファーム.bin", "fe80::1%eth0", "ota", true, "", false, true},
      {"a=b;c#d\\e\"f'g", " 10.0.0.7 ", "", false, "  4000 ", true, false},
      {"", "", "", true, "x", false, false},
  };
  const TempDir dir;
  // Nothing here makes the zelkora folder, so the first save has to; each later row then replaces
  // the file of the row before it.
  const QString path = Q(dir.Path() / "zelkora" / "zelkora-flash.conf");
  for (const TSavedInputs& row : rows) {
    SCOPED_TRACE(ShowInputs(row));
    ASSERT_TRUE(SaveInputs(path, row));
    const TSavedInputs back = LoadSavedInputs(path);
    EXPECT_TRUE(SameInputs(back, row)) << ShowInputs(back);
  }
}

// The case table both windows share, through the file; and what no file can hold: a folder
// in its place, an entry nobody can open.
TEST(SavedInputsFile, EachCaseGivesItsInputs) {
  const TempDir dir;
  const std::filesystem::path path = dir.Path() / "zelkora-flash.conf";
  for (const SavedInputsCase& c : SavedInputsCases()) {
    SCOPED_TRACE(c.name);
    // The unnamed stream is closed at the end of this statement, so the whole case is in the file
    // before the load reads it. Binary mode keeps the line ends as the case gives them.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.file;
    const TSavedInputs read = LoadSavedInputs(Q(path));
    EXPECT_TRUE(SameInputs(read, c.expected)) << ShowInputs(read);
  }
  const TSavedInputs defaults;
  EXPECT_TRUE(SameInputs(LoadSavedInputs(Q(dir.Path() / "missing.conf")), defaults));
  std::filesystem::create_directory(dir.Path() / "folder.conf");
  EXPECT_TRUE(SameInputs(LoadSavedInputs(Q(dir.Path() / "folder.conf")), defaults));
  // Declared after dir and so destroyed before it: on Windows the handle is closed before the
  // folder goes.
  const UnopenableEntry held((dir.Path() / "held.conf").string());
  EXPECT_TRUE(SameInputs(LoadSavedInputs(QString::fromStdString(held.Path())), defaults));
}

TEST(SavedInputsFile, FileIsWrittenWholeOrNotAtAll) {
  const TempDir dir;
  const std::filesystem::path path = dir.Path() / "zelkora-flash.conf";
  std::ofstream(path, std::ios::binary) << "\x01\x02 not settings [[[\n";
  TSavedInputs inputs;
  inputs.image_file = "/tmp/new.bin";
  ASSERT_TRUE(SaveInputs(Q(path), inputs));
  EXPECT_TRUE(SameInputs(LoadSavedInputs(Q(path)), inputs)) << "a damaged file is replaced whole";
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    left.push_back(entry.path().filename().string());
  // Compares the whole listing, so it has to run before the file named plain is put in the same
  // folder below.
  EXPECT_EQ(left, std::vector<std::string>{"zelkora-flash.conf"}) << "no temporary file stays";

  // A folder that cannot be made: nothing is written, and the caller is told.
  std::ofstream(dir.Path() / "plain") << "a file where the folder would go";
  EXPECT_FALSE(SaveInputs(Q(dir.Path() / "plain" / "zelkora-flash.conf"), inputs));
}

TEST(SavedInputsFile, PathFollowsXdgConfigHome) {
  const ConfigHome config;
  EXPECT_EQ(SavedInputsPath().toStdString(),
            config.Dir().Path().string() + "/zelkora/zelkora-flash.conf");
  // The XDG rules have a relative path ignored, so the result falls back to .config in the home
  // folder.
  qputenv("XDG_CONFIG_HOME", "relative/path");
  EXPECT_EQ(SavedInputsPath(), QDir::homePath() + "/.config/zelkora/zelkora-flash.conf");
}

// One set of inputs goes through the window, the file and a second window. The file is compared
// after each of the two moments that save, and ConfigHome's folder is not named here:
// SavedInputsPath() finds the file for both the window and the test.
TEST_F(WindowTest, InputsAreSavedWhenARunStartsAndWhenTheWindowClosesAndComeBackAtTheStart) {
  EXPECT_TRUE(SameInputs(W().Inputs(), TSavedInputs{})) << "a first start shows the defaults";
  TSavedInputs typed{"/nowhere/image.bin", "10.0.0.7", "3232", false, "4000", true, true};
  W().ShowInputs(typed);
  QSignalSpy ended(&W(), &TfmMainFlash::RunFinished);
  FlashButton()->click();
  // Read as soon as click() returns and before the wait for the run's end, so a save made only at
  // that end would not pass.
  EXPECT_TRUE(SameInputs(LoadSavedInputs(SavedInputsPath()), typed)) << "saved at the click";
  ASSERT_TRUE(ended.wait(10000));

  // Two values change, so the file left by the click no longer matches and only a second save can
  // pass the check after close().
  typed.device_address = "10.0.0.8";
  typed.verbose = false;
  W().ShowInputs(typed);
  W().close();
  EXPECT_TRUE(SameInputs(LoadSavedInputs(SavedInputsPath()), typed)) << "saved at the close";

  Open(std::make_unique<TfmMainFlash>());
  EXPECT_TRUE(SameInputs(W().Inputs(), typed)) << ShowInputs(W().Inputs());
  // The comparison above goes through the window's own Inputs(), so two of the controls are looked
  // at directly as well.
  EXPECT_EQ(Edit("edTargetPort")->text(), "3232");
  EXPECT_TRUE(Check("cbxCompress")->isChecked());
}

}  // namespace
}  // namespace zelkora::testing
