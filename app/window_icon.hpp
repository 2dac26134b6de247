#pragma once

#include <cstddef>

/// The packaged 64-pixel icon as PNG bytes, compiled into the program from the same file
/// the package installs, so that the window shows the launcher's icon without reading a
/// file.
extern const unsigned char windowIconPng[];
extern const std::size_t windowIconPngSize;
