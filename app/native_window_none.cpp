#include "app/native_window.hpp"

NativeWindow::NativeWindow(unsigned, unsigned, const std::string&) {}

NativeWindow::~NativeWindow() = default;

sf::WindowHandle NativeWindow::handle() const
{
    return window;
}

void NativeWindow::show() {}

bool NativeWindow::takeSystemMessages()
{
    return false;
}

void NativeWindow::allowActivation() {}

void NativeWindow::destroy() {}
