#include "app/console_input.hpp"
#include "app/scale_prompt.hpp"
#include "sim/threads/threads_available.hpp"

#include <gtest/gtest.h>

#ifdef BOIDS_HAS_THREADS
#include <atomic>
#include <chrono>
#include <istream>
#include <sstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define pipe(ends) _pipe(ends, 65536, _O_BINARY)
#define close _close
#define write(d, b, n) _write(d, b, static_cast<unsigned>(n))
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace
{
using namespace std::chrono_literals;

// A pipe standing in for the console: the test writes, the input reads. Its reading end
// stays open: the input's reader may still be in a read of it, and a descriptor closed
// under it could be reused by the next test's pipe.
class Pipe
{
public:
    Pipe() { EXPECT_EQ(pipe(ends), 0); }
    ~Pipe() { closeWriter(); }
    int reader() const { return ends[0]; }
    void send(const std::string& text)
    {
        EXPECT_EQ(write(ends[1], text.data(), text.size()), static_cast<long>(text.size()));
    }
    void closeWriter()
    {
        if (ends[1] >= 0)
            close(ends[1]);
        ends[1] = -1;
    }

private:
    int ends[2] = {-1, -1};
};

TEST(ConsoleInput, ServicesTheCallerWhileTheAnswerIsSlowToCome)
{
    Pipe console;
    std::atomic<int> waits{0};
    ConsoleInput input(console.reader(), [&] { return ++waits, true; });
    std::istream in(&input);
    std::thread typist(
        [&]
        {
            for (const char* piece : {"ab", "c\n0", ".", "5\n"})
            {
                std::this_thread::sleep_for(3 * ConsoleInput::slice);
                console.send(piece);
            }
        });
    std::ostringstream out;
    const std::optional<double> scale = readScale(in, out);
    typist.join();
    EXPECT_EQ(scale, 0.5);
    EXPECT_EQ(out.str(), "Enter scale for boids (if you are unsure, use 1): "
                         "The scale must be larger than 0.\n"
                         "Enter scale for boids (if you are unsure, use 1): ");
    // Four pieces, each three slices after the last: called twice in each wait, at least,
    // and not only when a piece arrives.
    EXPECT_GE(waits.load(), 8) << "calls while waiting for twelve slices";
}

TEST(ConsoleInput, EndsWhereTheInputEnds)
{
    Pipe console;
    ConsoleInput input(console.reader(), [] { return true; });
    std::istream in(&input);
    console.send("0\n");
    console.closeWriter();
    std::ostringstream out;
    EXPECT_EQ(readScale(in, out), std::nullopt);
}

struct LastCase
{
    const char* input;
    double scale;
};

std::ostream& operator<<(std::ostream& os, const LastCase& c)
{
    os << "input \"";
    for (const char* p = c.input; *p != '\0'; ++p)
        os << (*p == '\n' ? std::string("\\n") : std::string(1, *p));
    return os << "\"";
}

class LastInput : public testing::TestWithParam<LastCase>
{
};

// The input ends before anything reads it, so that the reader has seen the end while what
// came before it is still waiting to be taken; it must be taken all the same.
TEST_P(LastInput, IsReadBeforeTheEnd)
{
    Pipe console;
    ConsoleInput input(console.reader(), [] { return true; });
    std::istream in(&input);
    console.send(GetParam().input);
    console.closeWriter();
    std::this_thread::sleep_for(100ms);
    std::ostringstream out;
    EXPECT_EQ(readScale(in, out), GetParam().scale) << "dialogue: " << out.str();
}

INSTANTIATE_TEST_SUITE_P(ConsoleInput, LastInput,
                         testing::Values(LastCase{"2", 2}, LastCase{"2\n", 2},
                                         LastCase{"0\nabc\n3", 3}));

TEST(ConsoleInput, EndsWhenTheCallerGivesUp)
{
    Pipe console;
    int waits = 0;
    ConsoleInput input(console.reader(), [&] { return ++waits < 3; });
    std::istream in(&input);
    const auto start = std::chrono::steady_clock::now();
    std::ostringstream out;
    EXPECT_EQ(readScale(in, out), std::nullopt);
    EXPECT_EQ(waits, 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // Once given up, it stays ended, whatever comes.
    console.send("1\n");
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
}

TEST(ConsoleInput, HoldsBoundedInputWhileNothingReadsIt)
{
    Pipe console;
    ConsoleInput input(console.reader(), [] { return true; });
    std::istream in(&input);
    // Far more than the input holds plus what a pipe holds: the writer must wait for the
    // reader, which waits for this thread.
    const std::size_t total = 16 * ConsoleInput::held;
    std::atomic<std::size_t> sent{0};
    std::thread writer(
        [&]
        {
            const std::string block(4096, '7');
            while (sent < total)
            {
                console.send(block);
                sent += block.size();
            }
            console.send("\n");
        });
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(sent.load(), total / 2) << "bytes taken while nothing read them";

    std::size_t digits = 0;
    for (int c = in.get(); c == '7'; c = in.get())
        ++digits;
    writer.join();
    EXPECT_EQ(digits, total);
}
#ifndef _WIN32
// Bytes waiting in the pipe, not yet read by anyone.
std::size_t unread(const Pipe& console)
{
    int count = 0;
    EXPECT_EQ(ioctl(console.reader(), FIONREAD, &count), 0);
    return static_cast<std::size_t>(count);
}

TEST(ConsoleInput, BeginsEachReadOnlyWhenTheStreamAsks)
{
    // A console's line editor echoes from where the cursor stood when the read began, so
    // a read begun before the prompt is written puts the echo over it.
    Pipe console;
    ConsoleInput input(console.reader(), [] { return true; });
    std::istream in(&input);
    console.send("1\n");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(unread(console), 2u) << "read before the stream asked";
    EXPECT_EQ(in.get(), '1');
    EXPECT_EQ(in.get(), '\n');
    // Everything read is taken; the next line stays in the pipe until asked for.
    console.send("2\n");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(unread(console), 2u) << "read ahead of the stream";
    EXPECT_EQ(in.get(), '2');
}
#endif
} // namespace
#endif
