#include "app/console_input.hpp"
#include "sim/threads/threads_available.hpp"

#include <system_error>

#ifdef BOIDS_HAS_THREADS
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace
{
constexpr std::size_t chunkSize = 4096;

/// One read of at most `size` bytes: the count read, 0 at the end, below 0 on an error.
long readSome(int descriptor, char* into, unsigned size)
{
#ifdef _WIN32
    return _read(descriptor, into, size);
#else
    for (;;)
    {
        const ssize_t got = read(descriptor, into, size);
        if (got >= 0 || errno != EINTR)
            return static_cast<long>(got);
    }
#endif
}
} // namespace

struct ConsoleInput::Shared
{
    std::mutex mutex;
    std::condition_variable changed;
    std::string bytes; // read, not yet taken
    // The stream has taken every byte read and wants more. The reader begins a read only
    // then, so that whatever the caller wrote before asking (a prompt, a rejection) is on
    // the console before it: a console's line editor starts its echo where the cursor
    // stood when the read began.
    bool wanted = false;
    bool ended = false;
    bool abandoned = false;
};

ConsoleInput::ConsoleInput(int descriptor, std::function<bool()> whileWaiting_)
    : shared(std::make_shared<Shared>()), whileWaiting(std::move(whileWaiting_)),
      lastCalled(std::chrono::steady_clock::now())
{
    // Both buffers hold the most the reader hands over, so that it never allocates: a
    // failure there would have no one to report it.
    shared->bytes.reserve(held + chunkSize);
    current.reserve(held + chunkSize);
    // The reader holds the shared state, not this object, so that it may outlive it.
    std::thread reader(
        [descriptor, state = shared]
        {
            char chunk[chunkSize];
            for (;;)
            {
                {
                    std::unique_lock<std::mutex> lock(state->mutex);
                    state->changed.wait(lock,
                                        [&] {
                                            return (state->wanted && state->bytes.size() < held) ||
                                                   state->abandoned;
                                        });
                    if (state->abandoned)
                        return;
                }
                const long got = readSome(descriptor, chunk, sizeof chunk);
                const std::lock_guard<std::mutex> lock(state->mutex);
                if (got <= 0)
                {
                    state->ended = true;
                    state->changed.notify_all();
                    return;
                }
                if (!state->abandoned)
                    state->bytes.append(chunk, static_cast<std::size_t>(got));
                state->wanted = false;
                state->changed.notify_all();
            }
        });
    reader.detach();
}

ConsoleInput::~ConsoleInput()
{
    const std::lock_guard<std::mutex> lock(shared->mutex);
    shared->abandoned = true;
    shared->bytes.clear();
    shared->changed.notify_all();
}

ConsoleInput::int_type ConsoleInput::underflow()
{
    using Clock = std::chrono::steady_clock;
    for (;;)
    {
        if (gaveUp)
            return traits_type::eof();
        // Also while bytes keep coming: a number of megabytes takes a while to read.
        if (Clock::now() - lastCalled >= slice)
        {
            lastCalled = Clock::now();
            if (!whileWaiting())
            {
                gaveUp = true;
                continue;
            }
        }
        std::unique_lock<std::mutex> lock(shared->mutex);
        if (!shared->bytes.empty())
        {
            current.clear();
            current.swap(shared->bytes);
            shared->changed.notify_all();
            setg(current.data(), current.data(), current.data() + current.size());
            return traits_type::to_int_type(current.front());
        }
        if (shared->ended)
            return traits_type::eof();
        if (!shared->wanted)
        {
            shared->wanted = true;
            shared->changed.notify_all();
        }
        shared->changed.wait_until(lock, lastCalled + slice);
    }
}

#else

// Without threads, the reader is as good as refused.
struct ConsoleInput::Shared
{
};

ConsoleInput::ConsoleInput(int, std::function<bool()>)
{
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

ConsoleInput::~ConsoleInput() = default;

ConsoleInput::int_type ConsoleInput::underflow()
{
    return traits_type::eof();
}

#endif
