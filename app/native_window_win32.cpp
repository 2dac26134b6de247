#include "app/native_window.hpp"

#include <windows.h>

namespace
{
const wchar_t className[] = L"BoidsWindow";

void allowActivation(HWND window)
{
    SetWindowLongPtrW(window, GWL_EXSTYLE,
                      GetWindowLongPtrW(window, GWL_EXSTYLE) & ~LONG_PTR{WS_EX_NOACTIVATE});
}

LRESULT CALLBACK handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The graphics library passes on every message it has handled. It closes the window
    // itself, so the system's default must not destroy it under it; and Alt or F10 would
    // open the system menu and take the keyboard, which the library's own windows refuse.
    if (message == WM_CLOSE || (message == WM_SYSCOMMAND && wParam == SC_KEYMENU))
        return 0;
    // A press in the window is the user's choice of it, which stays given.
    if (message == WM_MOUSEACTIVATE)
    {
        allowActivation(window);
        return MA_ACTIVATE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring wide(const std::string& text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring converted(size > 0 ? static_cast<std::size_t>(size) : 1, L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, converted.data(), size);
    return converted;
}
} // namespace

NativeWindow::NativeWindow(unsigned width, unsigned height, const std::string& title)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &handleMessage;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    if (RegisterClassW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return;
    // The graphics library's default style: a title bar, a frame to resize, and the boxes.
    const DWORD style = WS_CAPTION | WS_MINIMIZEBOX | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_SYSMENU;
    RECT frame{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    AdjustWindowRect(&frame, style, FALSE);
    const int left = (GetSystemMetrics(SM_CXSCREEN) - static_cast<int>(width)) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - static_cast<int>(height)) / 2;
    // Shown without activation alone, it would still take the keyboard when the window
    // manager offers it, as Wine's windows do; refusing activation leaves it with the console.
    window = CreateWindowExW(WS_EX_NOACTIVATE, className, wide(title).c_str(), style, left, top,
                             frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
}

NativeWindow::~NativeWindow()
{
    destroy();
}

sf::WindowHandle NativeWindow::handle() const
{
    return window;
}

void NativeWindow::show()
{
    // Shown without activation, the console keeps the keyboard; a click on the window still
    // activates it, as any window.
    if (window != nullptr)
        ShowWindow(window, SW_SHOWNOACTIVATE);
}

bool NativeWindow::takeSystemMessages()
{
    // The library hears of a close from the window's own messages, which this dispatches.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return false;
}

void NativeWindow::allowActivation()
{
    if (window != nullptr)
        ::allowActivation(window);
}

void NativeWindow::destroy()
{
    if (window != nullptr)
        DestroyWindow(window);
    window = nullptr;
}
