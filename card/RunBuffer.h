#pragma once

// The buffers that a transfer reads whole runs of a file into. The kernel
// copies into them at full speed only where they start at a multiple of 32
// bytes: a read of 256 KiB into an address 16 bytes past one took twice as
// long as into one that was aligned, which is all a vector's memory is.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace QVLib::QV {

inline constexpr std::size_t kRunAlignment = 64;

template <class T>
struct RunAllocator {
    using value_type = T;
    RunAllocator() = default;
    template <class U>
    RunAllocator(const RunAllocator<U>&) {}
    T* allocate(std::size_t n) {
        return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{kRunAlignment}));
    }
    void deallocate(T* p, std::size_t) { ::operator delete (p, std::align_val_t{kRunAlignment}); }
    template <class U>
    bool operator==(const RunAllocator<U>&) const {
        return true;
    }
};

using RunBytes = std::vector<uint8_t, RunAllocator<uint8_t>>;

}  // namespace QVLib::QV
