// A reference the holder releases when it goes.
#pragma once

#include <utility>

template <class T> struct Held {
    T* p = nullptr;
    ~Held()
    {
        if (p)
            p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    T* Take() { return std::exchange(p, nullptr); }
};
