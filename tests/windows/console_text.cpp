// Prints what the console of a running program shows, row by row up to its cursor, each
// row without its trailing blanks: what its user reads there. The Wine tests use it, since
// a console's window is drawn, not read.
//
//   console_text PROGRAM.exe
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// The first running process of that file name, or 0.
DWORD processNamed(const char* name)
{
    const HANDLE all = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (all == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32First(all, &entry); more && found == 0;
         more = Process32Next(all, &entry))
    {
        if (_stricmp(entry.szExeFile, name) == 0)
            found = entry.th32ProcessID;
    }
    CloseHandle(all);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: console_text PROGRAM.exe\n");
        return 2;
    }
    const DWORD program = processNamed(argv[1]);
    if (program == 0)
    {
        std::fprintf(stderr, "console_text: no %s running\n", argv[1]);
        return 1;
    }
    // What this program prints goes where its caller sent it, also once it has joined the
    // other program's console.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    FreeConsole();
    if (!AttachConsole(program))
    {
        std::fprintf(stderr, "console_text: %s has no console to join (%lu)\n", argv[1],
                     GetLastError());
        return 1;
    }
    const HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info))
    {
        std::fprintf(stderr, "console_text: the console cannot be read (%lu)\n", GetLastError());
        return 1;
    }
    std::string text;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row)
    {
        std::string line(static_cast<std::size_t>(info.dwSize.X), ' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterA(screen, &line[0], static_cast<DWORD>(info.dwSize.X),
                                    COORD{0, row}, &read);
        line.resize(read);
        line.erase(line.find_last_not_of(' ') + 1);
        text += line;
        text += '\n';
    }
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return 0;
}
