#include "app/library_errors.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>

namespace
{

TEST(LibraryErrors, DropsOnlyTheVerticalSyncLineAndPassesTheRestOnWhole)
{
    std::ostringstream passed;
    std::ostream library(passed.rdbuf());
    {
        LibraryErrors errors(library);
        library << "Setting vertical sync not supported" << std::endl;
        library << "Failed to load image \"x\". Reason: Unable to open file" << std::endl;
        // Only the line as SFML writes it goes: one that says more is passed on.
        library << "Setting vertical sync not supported here either" << std::endl;
        library << "Setting vertical sync not supported" << std::endl;
        library << "An error without its line end";
    }
    EXPECT_EQ(passed.str(), "Failed to load image \"x\". Reason: Unable to open file\n"
                            "Setting vertical sync not supported here either\n"
                            "An error without its line end");
    // Once the filter is gone the stream writes where it wrote before.
    library << "after";
    EXPECT_EQ(library.rdbuf(), passed.rdbuf());
}

} // namespace
