#pragma once

#include <memory>

/// Holds a T made on first use; a copy starts with none, as threads and atomics are not
/// copied with what uses them.
template <typename T> class FreshOnCopy
{
public:
    FreshOnCopy() = default;
    FreshOnCopy(const FreshOnCopy&) {}
    FreshOnCopy& operator=(const FreshOnCopy&) { return *this; }

    std::unique_ptr<T>& held() { return value; }
    /// The T held, or none; through a const holder too, as the T is not part of its value.
    T* get() const { return value.get(); }

private:
    std::unique_ptr<T> value;
};
