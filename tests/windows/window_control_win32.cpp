// Drives the desktop program's main window from a second Windows process under
// the same Wine server, for the window test:
//   window_control wait SECONDS   waits until the window exists and is visible,
//                                 then prints its title and outer size
//   window_control close          posts WM_CLOSE to the window, as its close
//                                 button does
// Exits with 0 on success, 1 when the window is not there (in time), 2 on bad
// arguments.

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr const wchar_t* kWindowClassName = L"QuilvaneWindowClass";

HWND find_main_window() {
    return FindWindowW(kWindowClassName, nullptr);
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                        nullptr, nullptr);
    return out;
}

int wait_for_window(int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const HWND window = find_main_window();
        if (window != nullptr && IsWindowVisible(window) != 0) {
            std::wstring title(256, L'\0');
            title.resize(static_cast<std::size_t>(
                GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
            RECT outer{};
            GetWindowRect(window, &outer);
            std::printf("title=%s\nsize=%ldx%ld\n", utf8(title).c_str(), outer.right - outer.left,
                        outer.bottom - outer.top);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::fprintf(stderr, "window_control: no visible QuilvaneWindowClass window after %d s\n",
                 seconds);
    return 1;
}

int close_window() {
    const HWND window = find_main_window();
    if (window == nullptr) {
        std::fprintf(stderr, "window_control: no QuilvaneWindowClass window to close\n");
        return 1;
    }
    return PostMessageW(window, WM_CLOSE, 0, 0) != 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "wait" && argc == 3) {
        const int seconds = std::atoi(argv[2]);
        if (seconds > 0) {
            return wait_for_window(seconds);
        }
    } else if (command == "close" && argc == 2) {
        return close_window();
    }
    std::fprintf(stderr, "usage: window_control wait SECONDS | window_control close\n");
    return 2;
}
