// A helper for the window tests: sends a window the close request a window manager's
// close button sends and the pings a window manager sends, lists the windows' stacking,
// and reads facts off screenshots.

#include "sim/model/look.hpp"

#include <SFML/Graphics/Image.hpp>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/select.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
int usage()
{
    std::cerr << "usage: xprobe close WINDOW_ID\n"
                 "       xprobe colours IMAGE\n"
                 "       xprobe others IMAGE\n"
                 "       xprobe region IMAGE X0 Y0 X1 Y1\n"
                 "       xprobe shapes IMAGE\n"
                 "       xprobe identity WINDOW_ID ICON_IMAGE\n"
                 "       xprobe ping WINDOW_ID SECONDS\n"
                 "       xprobe stacking\n"
                 "       xprobe geometry WINDOW_ID\n";
    return 2;
}

// The display, or null with the reason on standard error.
Display* openDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        std::cerr << "xprobe: cannot open the display\n";
    return display;
}

// WM_DELETE_WINDOW through WM_PROTOCOLS: the window is asked, not destroyed.
int sendClose(const char* windowId)
{
    Display* display = openDisplay();
    if (!display)
        return 1;
    const Window window = std::strtoul(windowId, nullptr, 0);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent ? 0 : 1;
}

// _NET_WM_PING as a window manager sends it, four times a second for `seconds`; each answer
// comes back to the root window with the ping's time stamp, here a serial number. Prints
// how many were sent, how many answered within a second, and the slowest answer.
int ping(const char* windowId, double seconds)
{
    using Clock = std::chrono::steady_clock;
    Display* display = openDisplay();
    if (!display)
        return 1;
    const Window window = std::strtoul(windowId, nullptr, 0);
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom netWmPing = XInternAtom(display, "_NET_WM_PING", False);
    XSelectInput(display, root, SubstructureNotifyMask);
    std::vector<Clock::time_point> sentAt;
    std::vector<double> answeredAfter; // seconds, or -1 for none yet
    const Clock::time_point start = Clock::now();
    Clock::time_point nextPing = start;
    for (;;)
    {
        const Clock::time_point now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        if (elapsed >= seconds + 1.0)
            break;
        if (now >= nextPing && elapsed < seconds)
        {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(netWmPing);
            event.xclient.data.l[1] = static_cast<long>(sentAt.size() + 1);
            event.xclient.data.l[2] = static_cast<long>(window);
            XSendEvent(display, window, False, NoEventMask, &event);
            XFlush(display);
            sentAt.push_back(now);
            answeredAfter.push_back(-1);
            nextPing = now + std::chrono::milliseconds(250);
        }
        while (XPending(display))
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != ClientMessage || event.xclient.message_type != protocols ||
                static_cast<Atom>(event.xclient.data.l[0]) != netWmPing)
                continue;
            const auto serial = static_cast<std::size_t>(event.xclient.data.l[1]);
            if (serial >= 1 && serial <= sentAt.size() && answeredAfter[serial - 1] < 0)
                answeredAfter[serial - 1] =
                    std::chrono::duration<double>(Clock::now() - sentAt[serial - 1]).count();
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(ConnectionNumber(display), &readable);
        timeval wait{0, 10000};
        select(ConnectionNumber(display) + 1, &readable, nullptr, nullptr, &wait);
    }
    long answered = 0;
    double slowest = 0;
    for (const double after : answeredAfter)
    {
        answered += after >= 0 && after <= 1.0 ? 1 : 0;
        slowest = std::max(slowest, after < 0 ? 99.0 : after);
    }
    XCloseDisplay(display);
    std::cout << "pings=" << sentAt.size() << " answered=" << answered
              << " slowest_ms=" << static_cast<long>(slowest * 1000) << '\n';
    return 0;
}

// The managed windows from the bottom of the stack to the top (_NET_CLIENT_LIST_STACKING),
// one id a line; fails where no window manager keeps the list.
int listStacking()
{
    Display* display = openDisplay();
    if (!display)
        return 1;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool kept =
        XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False), 0, 4096, False,
                           XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
        type == XA_WINDOW;
    if (kept && data != nullptr && format == 32)
    {
        const auto* windows = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < items; ++i)
            std::cout << windows[i] << '\n';
    }
    if (data != nullptr)
        XFree(data);
    XCloseDisplay(display);
    return kept ? 0 : 1;
}

// Where the window's client area lies on the screen, whatever frames the window manager put
// around it: gx, gy, gw, gh.
int describeGeometry(const char* windowId)
{
    Display* display = openDisplay();
    if (!display)
        return 1;
    const Window window = std::strtoul(windowId, nullptr, 0);
    XWindowAttributes attributes{};
    int x = 0;
    int y = 0;
    Window child = 0;
    const bool found =
        XGetWindowAttributes(display, window, &attributes) &&
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XCloseDisplay(display);
    if (!found)
        return 1;
    std::cout << "gx=" << x << " gy=" << y << " gw=" << attributes.width
              << " gh=" << attributes.height << '\n';
    return 0;
}

// The window's class (WM_CLASS: instance and class) and its icon (_NET_WM_ICON) against an
// image: its size, and how many of its pixels differ from the image's.
int describeIdentity(const char* windowId, const char* iconPath)
{
    sf::Image expected;
    if (!expected.loadFromFile(iconPath))
    {
        std::cerr << "xprobe: cannot read " << iconPath << '\n';
        return 1;
    }
    Display* display = openDisplay();
    if (!display)
        return 1;
    const Window window = std::strtoul(windowId, nullptr, 0);
    XClassHint hint{};
    std::string instance;
    std::string windowClass;
    if (XGetClassHint(display, window, &hint))
    {
        instance = hint.res_name ? hint.res_name : "";
        windowClass = hint.res_class ? hint.res_class : "";
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    unsigned long width = 0;
    unsigned long height = 0;
    long differing = -1;
    // Cardinals of format 32 come as longs: width, height, then ARGB pixels row by row.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20,
                           False, AnyPropertyType, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr && format == 32 && items >= 2)
    {
        const auto* cardinals = reinterpret_cast<const unsigned long*>(data);
        width = cardinals[0];
        height = cardinals[1];
        if (width == expected.getSize().x && height == expected.getSize().y &&
            items >= 2 + width * height)
        {
            differing = 0;
            for (unsigned y = 0; y < height; ++y)
            {
                for (unsigned x = 0; x < width; ++x)
                {
                    const unsigned long argb = cardinals[2 + y * width + x] & 0xffffffffUL;
                    const sf::Color pixel = expected.getPixel(x, y);
                    const unsigned long wanted = (static_cast<unsigned long>(pixel.a) << 24) |
                                                 (static_cast<unsigned long>(pixel.r) << 16) |
                                                 (static_cast<unsigned long>(pixel.g) << 8) |
                                                 static_cast<unsigned long>(pixel.b);
                    differing += argb != wanted ? 1 : 0;
                }
            }
        }
    }
    if (data != nullptr)
        XFree(data);
    XCloseDisplay(display);
    std::cout << "instance=" << instance << " class=" << windowClass << " icon_width=" << width
              << " icon_height=" << height << " icon_differing=" << differing << '\n';
    return 0;
}

bool load(sf::Image& image, const char* path)
{
    if (image.loadFromFile(path))
        return true;
    std::cerr << "xprobe: cannot read " << path << '\n';
    return false;
}

// One line per distinct colour: "r g b a count"; with `othersOnly`, only the colours
// that are none of the look's (background, fill, outline).
int listColours(const char* path, bool othersOnly)
{
    sf::Image image;
    if (!load(image, path))
        return 1;
    std::map<std::tuple<int, int, int, int>, long> counts;
    const sf::Vector2u size = image.getSize();
    for (unsigned y = 0; y < size.y; ++y)
        for (unsigned x = 0; x < size.x; ++x)
        {
            const sf::Color c = image.getPixel(x, y);
            if (othersOnly && (c == look::background || c == look::fill || c == look::outline))
                continue;
            ++counts[{c.r, c.g, c.b, c.a}];
        }
    for (const auto& [colour, count] : counts)
        std::cout << std::get<0>(colour) << ' ' << std::get<1>(colour) << ' ' << std::get<2>(colour)
                  << ' ' << std::get<3>(colour) << ' ' << count << '\n';
    return 0;
}

// An 8-connected group of pixels that are not the background, with its bounding box.
struct Group
{
    long members = 0;
    int minX = 0;
    int minY = 0;
    int maxX = 0;
    int maxY = 0;
};

// Every group within the rectangle x0..x1, y0..y1 (already clipped to the image).
std::vector<Group> groupsIn(const sf::Image& image, int x0, int y0, int x1, int y1)
{
    const int width = x1 - x0 + 1;
    const int height = y1 - y0 + 1;
    auto dark = [&](int x, int y) {
        return image.getPixel(static_cast<unsigned>(x), static_cast<unsigned>(y)) ==
               look::background;
    };
    std::vector<char> seen(static_cast<std::size_t>(width * height), 0);
    auto index = [&](int x, int y)
    { return static_cast<std::size_t>((y - y0) * width + (x - x0)); };
    std::vector<Group> groups;
    std::vector<std::pair<int, int>> stack;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            if (seen[index(x, y)] || dark(x, y))
                continue;
            Group group{0, x, y, x, y};
            stack.assign(1, {x, y});
            seen[index(x, y)] = 1;
            while (!stack.empty())
            {
                const auto [px, py] = stack.back();
                stack.pop_back();
                ++group.members;
                group.minX = std::min(group.minX, px);
                group.minY = std::min(group.minY, py);
                group.maxX = std::max(group.maxX, px);
                group.maxY = std::max(group.maxY, py);
                for (int ny = py - 1; ny <= py + 1; ++ny)
                    for (int nx = px - 1; nx <= px + 1; ++nx)
                    {
                        if (nx < x0 || nx > x1 || ny < y0 || ny > y1)
                            continue;
                        if (seen[index(nx, ny)] || dark(nx, ny))
                            continue;
                        seen[index(nx, ny)] = 1;
                        stack.push_back({nx, ny});
                    }
            }
            groups.push_back(group);
        }
    return groups;
}

// Clips the rectangle to the image; false if nothing of it is left.
bool clip(const sf::Image& image, int& x0, int& y0, int& x1, int& y1)
{
    const sf::Vector2u size = image.getSize();
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, static_cast<int>(size.x) - 1);
    y1 = std::min(y1, static_cast<int>(size.y) - 1);
    return x0 <= x1 && y0 <= y1;
}

// Within the rectangle: how many pixels have the look's outline colour (printed as green),
// their bounding box, and how many groups of pixels other than the background there are with
// the largest group's size.
int describeRegion(const char* path, int x0, int y0, int x1, int y1)
{
    sf::Image image;
    if (!load(image, path))
        return 1;
    if (!clip(image, x0, y0, x1, y1))
        return usage();

    long green = 0;
    int minX = x1, minY = y1, maxX = x0, maxY = y0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (image.getPixel(static_cast<unsigned>(x), static_cast<unsigned>(y)) == look::outline)
            {
                ++green;
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
    const std::vector<Group> groups = groupsIn(image, x0, y0, x1, y1);
    long largest = 0;
    for (const Group& group : groups)
        largest = std::max(largest, group.members);

    std::cout << "green=" << green << " minx=" << minX << " miny=" << minY << " maxx=" << maxX
              << " maxy=" << maxY << " groups=" << groups.size() << " largest=" << largest << '\n';
    return 0;
}

// The median width and height of the shapes on the whole image: with boids scattered in
// every direction, a measure of their drawn size that a few merged shapes do not move.
int describeShapes(const char* path)
{
    sf::Image image;
    if (!load(image, path))
        return 1;
    int x0 = 0, y0 = 0, x1 = static_cast<int>(image.getSize().x) - 1,
        y1 = static_cast<int>(image.getSize().y) - 1;
    if (!clip(image, x0, y0, x1, y1))
        return usage();
    const std::vector<Group> groups = groupsIn(image, x0, y0, x1, y1);
    std::vector<int> widths, heights;
    for (const Group& group : groups)
    {
        widths.push_back(group.maxX - group.minX + 1);
        heights.push_back(group.maxY - group.minY + 1);
    }
    auto median = [](std::vector<int> values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::cout << "shapes=" << groups.size() << " median_width=" << median(widths)
              << " median_height=" << median(heights) << '\n';
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "close" && argc == 3)
        return sendClose(argv[2]);
    if (command == "colours" && argc == 3)
        return listColours(argv[2], false);
    if (command == "others" && argc == 3)
        return listColours(argv[2], true);
    if (command == "shapes" && argc == 3)
        return describeShapes(argv[2]);
    if (command == "ping" && argc == 4)
        return ping(argv[2], std::atof(argv[3]));
    if (command == "geometry" && argc == 3)
        return describeGeometry(argv[2]);
    if (command == "stacking" && argc == 2)
        return listStacking();
    if (command == "identity" && argc == 4)
        return describeIdentity(argv[2], argv[3]);
    if (command == "region" && argc == 7)
        return describeRegion(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                              std::atoi(argv[6]));
    return usage();
}
