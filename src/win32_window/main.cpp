// zelkora-flash.exe: the window program on Windows. It takes no options; it keeps the last
// inputs in %APPDATA%\Zelkora\zelkora-flash.ini.
#include <windows.h>

#include "win32_window/program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
  return zelkora::win32::RunProgram(instance, show_command, zelkora::TProgramSteps::Real());
}
