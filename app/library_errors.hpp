#pragma once

#include <ostream>
#include <streambuf>
#include <string>

/// SFML's error stream, passed on line by line to where it wrote before, less the one line
/// that drivers without swap control bring at every start ("Setting vertical sync not
/// supported"): the program leaves vertical sync off anyway, and the line would stand
/// above the question. Every other line, and a last line without its end, is passed on.
class LibraryErrors : public std::streambuf
{
public:
    /// Takes over `stream` (SFML's own by default) until destroyed.
    explicit LibraryErrors(std::ostream& stream);
    LibraryErrors();
    ~LibraryErrors() override;
    LibraryErrors(const LibraryErrors&) = delete;
    LibraryErrors& operator=(const LibraryErrors&) = delete;

protected:
    int_type overflow(int_type character) override;

private:
    void passOn();

    std::ostream& stream;
    std::streambuf* passTo;
    std::string line;
};
