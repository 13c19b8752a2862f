#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <string>

#include "app/open_in_browser.h"

namespace quilvane {

bool open_in_browser(std::string_view url) {
    if (!is_browser_url(url)) {
        return false;
    }
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url.data(),
                                             static_cast<int>(url.size()), nullptr, 0);
    if (length <= 0) {
        return false;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url.data(), static_cast<int>(url.size()),
                          wide.data(), length);
    // The shell may hand the URL to a COM extension, which needs COM on this thread.
    const HRESULT com =
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (SUCCEEDED(com)) {
        ::CoUninitialize();
    }
    return result > 32;  // ShellExecuteW's way of saying it worked
}

}  // namespace quilvane
