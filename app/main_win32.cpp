#include <windows.h>

#include "app/windows_program_win32.h"

// The command line is not read; the show command goes to the main window.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous_instance*/, LPSTR /*command_line*/,
                   int show_command) {
    return quilvane::run_windows_program(instance, show_command);
}
