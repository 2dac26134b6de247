#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>

/// A file descriptor read on a thread of its own, as a stream buffer: the thread that reads
/// the stream is not held in a blocking read, and calls `whileWaiting` at least once every
/// `slice` while it waits for input or reads it (the window is serviced there). The
/// stream ends where the input ends, fails, or `whileWaiting` returns false.
///
/// The reader begins a read only when the stream has taken everything read before and asks
/// for more, so whatever the caller writes before it reads is out before the read begins.
/// It hands over what it read through a buffer of at most `held` bytes, so input that never
/// ends costs bounded memory. Once this object is
/// gone, the reader keeps nothing it reads: a reader blocked in a read that never returns
/// stays blocked, touching nothing, until the process ends.
class ConsoleInput : public std::streambuf
{
public:
    static constexpr std::size_t held = std::size_t{64} << 10;
    static constexpr std::chrono::milliseconds slice{50};

    /// Starts the reader; throws std::system_error when the system refuses it a thread.
    ConsoleInput(int descriptor, std::function<bool()> whileWaiting);
    ~ConsoleInput() override;
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

protected:
    int_type underflow() override;

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    std::function<bool()> whileWaiting;
    std::chrono::steady_clock::time_point lastCalled;
    bool gaveUp = false;
    // What the get area points into.
    std::string current;
};
