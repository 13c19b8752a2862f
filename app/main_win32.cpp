#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/open_in_browser.h"
#include "app/window_shell_win32.h"
#include "ui/window_arguments.h"
#include "ui/window_program.h"
#include "version/program_version.h"

namespace {

struct LocalFreeDeleter {
    void operator()(LPWSTR* arguments) const { LocalFree(arguments); }
};

// UTF-16 to UTF-8, for the portable argument reader.
std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string out(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// The command line's arguments after the program's name.
std::vector<std::string> command_line_arguments() {
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalFreeDeleter> arguments(
        CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> out;
    for (int i = 1; arguments && i < count; ++i) {
        out.push_back(utf8(arguments.get()[i]));
    }
    return out;
}

// A program of the GUI subsystem has no console of its own. The text goes to
// the standard output or error the caller redirected (a pipe or a file), or
// else to the console of the process that started it (cmd.exe, PowerShell),
// when there is one; started without either, it is shown nowhere. The window
// never opens.
void print_text(const std::string& text, bool is_error) {
    // The console and most Windows tools expect CR LF.
    std::string lines;
    for (const char c : text) {
        if (c == '\n') {
            lines += '\r';
        }
        lines += c;
    }
    DWORD written = 0;
    const HANDLE redirected = GetStdHandle(is_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (redirected != nullptr && redirected != INVALID_HANDLE_VALUE) {
        WriteFile(redirected, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
        return;
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;
    }
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        WriteFile(console, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
        CloseHandle(console);
    }
    FreeConsole();
}

}  // namespace

// The show command goes to the main window.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous_instance*/, LPSTR /*command_line*/,
                   int show_command) {
    const quilvane::WindowArgumentsAnswer answer =
        quilvane::answer_window_arguments(command_line_arguments(), quilvane::program_version());
    if (!answer.open_window) {
        print_text(answer.text, answer.is_error);
        return answer.exit_code;
    }
    return quilvane::run_window_program(quilvane::open_window_shell(instance, show_command),
                                        quilvane::compiled_leaderboard_endpoint(),
                                        quilvane::benchmark_config(1), quilvane::open_in_browser);
}
