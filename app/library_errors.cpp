#include "app/library_errors.hpp"

#include <SFML/System/Err.hpp>

namespace
{
const std::string dropped = "Setting vertical sync not supported\n";
} // namespace

LibraryErrors::LibraryErrors(std::ostream& taken) : stream(taken), passTo(taken.rdbuf(this)) {}

LibraryErrors::LibraryErrors() : LibraryErrors(sf::err()) {}

LibraryErrors::~LibraryErrors()
{
    passOn();
    stream.rdbuf(passTo);
}

LibraryErrors::int_type LibraryErrors::overflow(int_type character)
{
    // No put area: every character comes here, and a line is judged once it is whole.
    // SFML's messages are a few short lines at start-up.
    if (traits_type::eq_int_type(character, traits_type::eof()))
        return traits_type::not_eof(character);
    line += traits_type::to_char_type(character);
    if (line.back() == '\n')
        passOn();
    return character;
}

void LibraryErrors::passOn()
{
    if (!line.empty() && line != dropped && passTo != nullptr)
    {
        passTo->sputn(line.data(), static_cast<std::streamsize>(line.size()));
        passTo->pubsync();
    }
    line.clear();
}
