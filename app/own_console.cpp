#include "app/own_console.hpp"

#ifdef _WIN32
#include <windows.h>

#include <cstring>
#include <iostream>

void holdOwnConsoleOpen()
{
    // A console whose only process is this one was made for it; one started from a
    // command prompt also lists the prompt. Without a window there is nobody to read it.
    DWORD processes[2];
    if (GetConsoleWindow() == nullptr || GetConsoleProcessList(processes, 2) != 1)
        return;
    std::cerr << "\nPress Enter to close this window." << std::endl;
    // The console itself, not standard input: the dialogue's reader has met the input's end,
    // which a console ends with the next line typed.
    const HANDLE console =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return;
    char typed[256];
    DWORD count = 0;
    while (ReadFile(console, typed, sizeof typed, &count, nullptr) && count > 0 &&
           std::memchr(typed, '\n', count) == nullptr)
    {
    }
    CloseHandle(console);
}

#else

void holdOwnConsoleOpen() {}

#endif
