#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cwchar>
#include <memory>
#include <string>

#include "app/window_shell_win32.h"
#include "ui/window_program.h"
#include "version/program_version.h"

namespace {

struct LocalFreeDeleter {
    void operator()(LPWSTR* arguments) const { LocalFree(arguments); }
};

// True when the first argument is "--version". The window reads nothing else
// of its command line.
bool asks_for_version() {
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalFreeDeleter> arguments(
        CommandLineToArgvW(GetCommandLineW(), &count));
    return arguments && count > 1 && std::wcscmp(arguments.get()[1], L"--version") == 0;
}

// A program of the GUI subsystem has no console of its own. The version goes
// to the standard output the caller redirected (a pipe or a file), or else to
// the console of the process that started it (cmd.exe, PowerShell), when there
// is one; started without either, it is shown nowhere. The window never opens.
void print_version() {
    const std::string line = "quilvane " + std::string(quilvane::program_version()) + "\r\n";
    DWORD written = 0;
    const HANDLE redirected = GetStdHandle(STD_OUTPUT_HANDLE);
    if (redirected != nullptr && redirected != INVALID_HANDLE_VALUE) {
        WriteFile(redirected, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        return;
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        WriteFile(console, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        CloseHandle(console);
    }
    FreeConsole();
}

}  // namespace

// The show command goes to the main window.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous_instance*/, LPSTR /*command_line*/,
                   int show_command) {
    if (asks_for_version()) {
        print_version();
        return 0;
    }
    return quilvane::run_window_program(quilvane::open_window_shell(instance, show_command),
                                        quilvane::compiled_leaderboard_endpoint());
}
