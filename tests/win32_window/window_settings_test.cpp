// The inputs kept from one start to the next in %APPDATA%\Zelkora\zelkora-flash.ini: saved when
// a run starts and when the window closes, shown at the next start; a corrupt file gives the
// layout's inputs and no prompt, a line that cannot be read leaves the others.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "window_driver.h"

namespace zelkora::testing {
namespace {

using win32::TControlId;

bool Checked(const WindowProgram& program, TControlId id) {
  DWORD_PTR state = 0;
  ::SendMessageTimeoutW(program.Control(id), BM_GETCHECK, 0, 0, SMTO_NORMAL, kReplyMs, &state);
  return state == BST_CHECKED;
}

void Click(const WindowProgram& program, TControlId id) {
  program.Click(program.Control(id));
  ASSERT_TRUE(program.WaitIdle());
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(WindowSettings, TheInputsComeBackAtTheNextStart) {
  TempDir app_data;
  const std::string file = app_data.PathOf("b\xC3\xA4r.bin");  // no such file: the run stops
  {
    WindowProgram program({}, &app_data.Path());
    ASSERT_NE(program.Window(), nullptr) << program.NoWindowReason();
    program.Type(TControlId::edFilename, file);
    program.Type(TControlId::edTargetTcpIp, "esp-1.local");
    program.Type(TControlId::edTargetPort, "3232");
    Click(program, TControlId::cbxPortLocalRandom);
    program.Type(TControlId::edPortLocal, "4321");
    Click(program, TControlId::cbxVerbose);
    Click(program, TControlId::cbxCompress);
    program.ClickFlash();
    ASSERT_TRUE(program.WaitForLog(L"File does not exist")) << Utf8(program.LogText());
    // Kept when the run started.
    EXPECT_NE(FileText(program.InputsFile()).find("image_file=" + file), std::string::npos);
    program.Type(TControlId::edTargetPort, "3233");  // changed after the run, kept at the close
    ::PostMessageW(program.Window(), WM_CLOSE, 0, 0);
    ASSERT_EQ(program.WaitForExit(), 0);
  }
  WindowProgram again({}, &app_data.Path());
  ASSERT_NE(again.Window(), nullptr) << again.NoWindowReason();
  EXPECT_EQ(Utf8(TextOf(again.Control(TControlId::edFilename))), file);
  EXPECT_EQ(TextOf(again.Control(TControlId::edTargetTcpIp)), L"esp-1.local");
  EXPECT_EQ(TextOf(again.Control(TControlId::edTargetPort)), L"3233");
  EXPECT_FALSE(Checked(again, TControlId::cbxPortLocalRandom));
  EXPECT_EQ(TextOf(again.Control(TControlId::edPortLocal)), L"4321");
  EXPECT_TRUE(Checked(again, TControlId::cbxVerbose));
  EXPECT_TRUE(Checked(again, TControlId::cbxCompress));
  // No temporary file is left beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(again.InputsFile().parent_path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(WindowSettings, ACorruptFileGivesTheLayoutsInputsAndNoPrompt) {
  TempDir app_data;
  std::filesystem::create_directories(app_data.Path() / "Zelkora");
  {
    std::ofstream corrupt(app_data.Path() / "Zelkora" / "zelkora-flash.ini", std::ios::binary);
    corrupt << "\x89PNG\r\n\x1a\nimage_file=evil.bin\n";
  }
  WindowProgram program({}, &app_data.Path());
  ASSERT_NE(program.Window(), nullptr) << program.NoWindowReason();
  ASSERT_TRUE(program.WaitIdle());
  EXPECT_EQ(TextOf(program.Control(TControlId::edFilename)), L"firmware.bin");
  EXPECT_EQ(TextOf(program.Control(TControlId::edTargetTcpIp)), L"192.168.1.123");
  EXPECT_TRUE(Checked(program, TControlId::cbxPortLocalRandom));
  EXPECT_EQ(TopLevelOf(program.ProcessId(), L"#32770"), nullptr);
  // The close writes a good file over it.
  ::PostMessageW(program.Window(), WM_CLOSE, 0, 0);
  ASSERT_EQ(program.WaitForExit(), 0);
  EXPECT_EQ(FileText(program.InputsFile()).rfind("[inputs]\n", 0), 0u);
}

// One line that cannot be read, in a file larger than 64 KiB: the window shows the others.
TEST(WindowSettings, ALineThatCannotBeReadIsSkippedAndTheOthersShown) {
  TempDir app_data;
  std::filesystem::create_directories(app_data.Path() / "Zelkora");
  {
    std::ofstream file(app_data.Path() / "Zelkora" / "zelkora-flash.ini", std::ios::binary);
    file << "[inputs]\nimage_file=kept.bin\ncompress=${COMPRESS:-false}\nverbose=true\n"
         << "notes=" << std::string(100 * 1024, 'x') << "\ndevice_port=3232\n";
  }
  WindowProgram program({}, &app_data.Path());
  ASSERT_NE(program.Window(), nullptr) << program.NoWindowReason();
  ASSERT_TRUE(program.WaitIdle());
  EXPECT_EQ(TextOf(program.Control(TControlId::edFilename)), L"kept.bin");
  EXPECT_EQ(TextOf(program.Control(TControlId::edTargetPort)), L"3232");
  EXPECT_TRUE(Checked(program, TControlId::cbxVerbose));
  EXPECT_FALSE(Checked(program, TControlId::cbxCompress));
  EXPECT_EQ(TextOf(program.Control(TControlId::edTargetTcpIp)), L"192.168.1.123");
}

}  // namespace
}  // namespace zelkora::testing
