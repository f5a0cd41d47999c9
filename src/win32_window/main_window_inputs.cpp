#include <windows.h>

#include <commdlg.h>

#include <algorithm>
#include <cwchar>

#include "frontend/board_list_state.h"
#include "win32_window/inputs_store.h"
#include "win32_window/main_window.h"
#include "win32_window/main_window_common.h"

namespace zelkora::win32 {

std::string TfmMainFlash::EditText(TControlId id) const {
  return Utf8(WindowText(Control(id)));
}

bool TfmMainFlash::Checked(TControlId id) const {
  return ::SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TfmMainFlash::SetChecked(TControlId id, bool checked) {
  ::SendMessageW(Control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TfmMainFlash::SetText(TControlId id, const std::string& utf8) {
  SetWindowUtf8(Control(id), utf8);
}

TSavedInputs TfmMainFlash::Inputs() const {
  TSavedInputs inputs;
  inputs.image_file = EditText(TControlId::edFilename);
  inputs.device_address = EditText(TControlId::edTargetTcpIp);
  inputs.device_port = EditText(TControlId::edTargetPort);
  inputs.random_local_port = Checked(TControlId::cbxPortLocalRandom);
  inputs.local_port_text = EditText(TControlId::edPortLocal);
  inputs.verbose = Checked(TControlId::cbxVerbose);
  inputs.compress = Checked(TControlId::cbxCompress);
  return inputs;
}

void TfmMainFlash::ShowInputs(const TSavedInputs& inputs) {
  SetText(TControlId::edFilename, inputs.image_file);
  SetText(TControlId::edTargetTcpIp, inputs.device_address);
  SetText(TControlId::edTargetPort, inputs.device_port);
  SetChecked(TControlId::cbxPortLocalRandom, inputs.random_local_port);
  SetText(TControlId::edPortLocal, inputs.local_port_text);
  SetChecked(TControlId::cbxVerbose, inputs.verbose);
  SetChecked(TControlId::cbxCompress, inputs.compress);
}

void TfmMainFlash::StoreInputsNow() {
  StoreInputs(Inputs());  // a file that cannot be written keeps nothing, and says nothing
}

void TfmMainFlash::StartBrowse() {
  browser_.Start();
  ShowBoardList();  // searching, unless boards found before are listed
}

void TfmMainFlash::ShowBoards(std::vector<TBoardChoice> boards) {
  boards_ = std::move(boards);
  ShowBoardList();
}

void TfmMainFlash::ShowBoardList() {
  std::vector<std::wstring> lines;
  if (std::optional<std::string> state = BoardListStateLine(boards_.size(), browser_.Browsing())) {
    lines.push_back(Utf16(*state));
  }
  for (const TBoardChoice& board : boards_) {
    lines.push_back(Utf16(BoardChoiceLabel(board)));
  }
  if (lines == list_lines_) return;  // an open list does not flicker for nothing
  list_lines_ = std::move(lines);
  const HWND combo = Control(TControlId::edTargetTcpIp);
  // Emptied item by item: emptying it at once would empty its typed text too.
  for (LRESULT count = ::SendMessageW(combo, CB_GETCOUNT, 0, 0); count > 0; --count) {
    ::SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(count - 1), 0);
  }
  for (const std::wstring& line : list_lines_) {
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  SizeBoardList();
}

void TfmMainFlash::PickBoard(int index) {
  const HWND combo = Control(TControlId::edTargetTcpIp);
  ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  if (index < 0 || static_cast<std::size_t>(index) >= boards_.size()) {
    // The list's state line is no address: the field keeps what it had.
    ::SetWindowTextW(combo, field_before_pick_.c_str());
    return;
  }
  const TBoardChoice& board = boards_[static_cast<std::size_t>(index)];
  // The field shows the board's address, not the list's line for it.
  SetText(TControlId::edTargetTcpIp, board.address);
  SetText(TControlId::edTargetPort, std::to_string(board.port));
  picked_ = board;
}

void TfmMainFlash::TakeDroppedFile(HDROP drop) {
  // A drop during a run leaves the field alone, but its handle is still released below.
  if (!Running()) {
    const UINT length = ::DragQueryFileW(drop, 0, nullptr, 0);
    if (length > 0) {
      std::wstring name(length + 1, L'\0');
      // The length asked for leaves out the terminating null, so a 12-character path needs a
      // buffer of 13; the call returns the 12 copied and the string is cut to that. Only the first
      // of several dropped files is taken.
      name.resize(::DragQueryFileW(drop, 0, name.data(), length + 1));
      ::SetWindowTextW(Control(TControlId::edFilename), name.c_str());
    }
  }
  ::DragFinish(drop);
}

void TfmMainFlash::btnFilenameClick() {
  std::wstring file = WindowText(Control(TControlId::edFilename));
  // The buffer holds the current name, which the dialog starts with, and has room for a longer
  // one: a 20-character name gets 32768 characters, one of 40000 gets 40001.
  file.resize(std::max<std::size_t>(file.size() + 1, 32768), L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.lpstrFilter = L"Firmware images (*.bin *.bin.gz)\0*.bin;*.bin.gz\0All files (*.*)\0*.*\0";
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                 OFN_NOCHANGEDIR | OFN_ENABLESIZING;
  if (!::GetOpenFileNameW(&dialog)) return;  // cancelled
  // Cut at the first null, since the buffer is still at its full size.
  file.resize(std::wcslen(file.c_str()));
  ::SetWindowTextW(Control(TControlId::edFilename), file.c_str());
}

}  // namespace zelkora::win32
