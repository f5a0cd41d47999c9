// The inputs kept from one start to the next: the file's round trip, what a missing or
// damaged file gives, that a file is written whole or not at all, and when the window saves.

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

bool Same(const TSavedInputs& a, const TSavedInputs& b) {
  return a.image_file == b.image_file && a.device_address == b.device_address &&
         a.device_port == b.device_port && a.random_local_port == b.random_local_port &&
         a.local_port_text == b.local_port_text && a.verbose == b.verbose &&
         a.compress == b.compress;
}

std::string Show(const TSavedInputs& i) {
  return "[" + i.image_file + "|" + i.device_address + "|" + i.device_port + "|" +
         std::to_string(i.random_local_port) + "|" + i.local_port_text + "|" +
         std::to_string(i.verbose) + "|" + std::to_string(i.compress) + "]";
}

QString Q(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

TEST(SavedInputsFile, WhatIsSavedComesBack) {
  const TSavedInputs rows[] = {
      {},
      {"/home/u/fw, v2/image.bin", "esp-garage.local", "3232", false, "$1F40", true, true},
      {"/tmp/ä ö ü/ファーム.bin", "fe80::1%eth0", "ota", true, "", false, true},
      {"a=b;c#d\\e\"f'g", " 10.0.0.7 ", "", false, "  4000 ", true, false},
      {"", "", "", true, "x", false, false},
  };
  const TempDir dir;
  const QString path = Q(dir.Path() / "zelkora" / "zelkora-flash.conf");
  for (const TSavedInputs& row : rows) {
    SCOPED_TRACE(Show(row));
    ASSERT_TRUE(SaveInputs(path, row));
    const TSavedInputs back = LoadSavedInputs(path);
    EXPECT_TRUE(Same(back, row)) << Show(back);
  }
}

struct DamagedRow {
  const char* name;
  const char* content;  // nullptr: no file at all
};

TEST(SavedInputsFile, MissingUnreadableOrDamagedFileGivesTheDefaults) {
  const DamagedRow rows[] = {
      {"missing", nullptr},
      {"empty", ""},
      {"not text", "\x01\x02\xff\xfe\x00\x89PNG\r\n\x1a\n"},
      {"no group", "file=/tmp/x.bin\n"},
      {"cut off header", "[inputs\nfile=/tmp/x.bin\n"},
      {"values of the wrong kind", "[inputs]\nfile=a, b\nrandom=maybe\nverbose=@Variant(\\0\\0)\n"},
  };
  const TSavedInputs defaults;
  const TempDir dir;
  for (const DamagedRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path path = dir.Path() / (std::string(row.name) + ".conf");
    if (row.content != nullptr) {
      std::ofstream(path, std::ios::binary) << std::string(row.content, std::strlen(row.content));
    }
    EXPECT_TRUE(Same(LoadSavedInputs(Q(path)), defaults)) << Show(LoadSavedInputs(Q(path)));
  }
  // A folder in its place, and an entry nobody can open.
  std::filesystem::create_directory(dir.Path() / "folder.conf");
  EXPECT_TRUE(Same(LoadSavedInputs(Q(dir.Path() / "folder.conf")), defaults));
  const UnopenableEntry held((dir.Path() / "held.conf").string());
  EXPECT_TRUE(Same(LoadSavedInputs(QString::fromStdString(held.Path())), defaults));
}

TEST(SavedInputsFile, ValuesTheFileLacksAreTheDefaults) {
  const TempDir dir;
  const std::filesystem::path path = dir.Path() / "part.conf";
  std::ofstream(path) << "[inputs]\naddress=10.0.0.9\nverbose=true\n";
  TSavedInputs expected;
  expected.device_address = "10.0.0.9";
  expected.verbose = true;
  EXPECT_TRUE(Same(LoadSavedInputs(Q(path)), expected)) << Show(LoadSavedInputs(Q(path)));
}

// The rule both windows keep: a line that cannot be read is skipped and the others kept; a
// file larger than 1 MiB is not read.
TEST(SavedInputsFile, AnUnreadableLineIsSkippedAndAFileOver1MiBIsNotRead) {
  TSavedInputs kept;
  kept.image_file = "a.bin";
  kept.verbose = true;
  const struct {
    const char* name;
    std::string content;
    TSavedInputs expected;
  } rows[] = {
      {"unreadable boolean", "[inputs]\nfile=a.bin\ncompress=${COMPRESS:-false}\nverbose=true\n",
       kept},
      {"line without =", "[inputs]\nfile=a.bin\nport 3232\nverbose=true\n", kept},
      {"over 64 KiB", PaddedFile("file=a.bin\nverbose=true", 100 * 1024), kept},
      {"1 MiB", PaddedFile("file=a.bin\nverbose=true", kLargestSavedInputsText), kept},
      {"over 1 MiB", PaddedFile("file=a.bin\nverbose=true", kLargestSavedInputsText + 1), {}},
  };
  const TempDir dir;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path path = dir.Path() / "zelkora-flash.conf";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << row.content;
    EXPECT_TRUE(Same(LoadSavedInputs(Q(path)), row.expected)) << Show(LoadSavedInputs(Q(path)));
  }
}

TEST(SavedInputsFile, FileIsWrittenWholeOrNotAtAll) {
  const TempDir dir;
  const std::filesystem::path path = dir.Path() / "zelkora-flash.conf";
  std::ofstream(path, std::ios::binary) << "\x01\x02 not settings [[[\n";
  TSavedInputs inputs;
  inputs.image_file = "/tmp/new.bin";
  ASSERT_TRUE(SaveInputs(Q(path), inputs));
  EXPECT_TRUE(Same(LoadSavedInputs(Q(path)), inputs)) << "a damaged file is replaced whole";
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"zelkora-flash.conf"}) << "no temporary file stays";

  // A folder that cannot be made: nothing is written, and the caller is told.
  std::ofstream(dir.Path() / "plain") << "a file where the folder would go";
  EXPECT_FALSE(SaveInputs(Q(dir.Path() / "plain" / "zelkora-flash.conf"), inputs));
}

TEST(SavedInputsFile, PathFollowsXdgConfigHome) {
  const ConfigHome config;
  EXPECT_EQ(SavedInputsPath().toStdString(),
            config.Dir().Path().string() + "/zelkora/zelkora-flash.conf");
  qputenv("XDG_CONFIG_HOME", "relative/path");
  EXPECT_EQ(SavedInputsPath(), QDir::homePath() + "/.config/zelkora/zelkora-flash.conf");
}

TEST_F(WindowTest, InputsAreSavedWhenARunStartsAndWhenTheWindowClosesAndComeBackAtTheStart) {
  EXPECT_TRUE(Same(W().Inputs(), TSavedInputs{})) << "a first start shows the defaults";
  TSavedInputs typed{"/nowhere/image.bin", "10.0.0.7", "3232", false, "4000", true, true};
  W().ShowInputs(typed);
  QSignalSpy ended(&W(), &TfmMainFlash::RunFinished);
  FlashButton()->click();
  EXPECT_TRUE(Same(LoadSavedInputs(SavedInputsPath()), typed)) << "saved at the click";
  ASSERT_TRUE(ended.wait(10000));

  typed.device_address = "10.0.0.8";
  typed.verbose = false;
  W().ShowInputs(typed);
  W().close();
  EXPECT_TRUE(Same(LoadSavedInputs(SavedInputsPath()), typed)) << "saved at the close";

  Open(std::make_unique<TfmMainFlash>());
  EXPECT_TRUE(Same(W().Inputs(), typed)) << Show(W().Inputs());
  EXPECT_EQ(Edit("edTargetPort")->text(), "3232");
  EXPECT_TRUE(Check("cbxCompress")->isChecked());
}

}  // namespace
}  // namespace zelkora::testing
