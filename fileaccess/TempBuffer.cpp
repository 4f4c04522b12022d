/*
 * Hands out a scratch buffer in whole units of 1024 bytes and settles for less when memory is
 * short. SystemMemory gathers the figures, and the three-argument AllocateTempBuffer decides from
 * them, trying the rounded size and then one fallback. Callers must go by `actual`, which can be
 * below or above the size asked.
 */
#include "fileaccess/TempBuffer.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <new>
#include <string>

namespace QVLib::FileMgr {

namespace {

constexpr uint64_t kUnit = 1024;
constexpr uint64_t kReserve = 32768;

std::unique_ptr<uint8_t[]> Allocate(uint64_t size, const MemoryFigures& memory) {
    if (size > memory.largestBlock) return nullptr;
    // A failed allocation gives null instead of throwing, which lets the caller try the fallback.
    // The bytes are not initialised.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

// A "Name:   value kB" line of /proc/meminfo, in bytes.
bool MemInfoBytes(const char* name, uint64_t& bytes) {
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t kb = 0;
    std::string unit;
    while (in >> key >> kb) {
        // Takes the rest of the line, unit included, so that the next read starts at a key.
        std::getline(in, unit);
        if (key == name) {
            bytes = kb * 1024;
            return true;
        }
    }
    return false;
}

}  // namespace

MemoryFigures SystemMemory() {
    MemoryFigures memory;
    if (!MemInfoBytes("MemAvailable:", memory.freeBytes)) {
        struct sysinfo info;
        // If this fails too, freeBytes stays 0 and no buffer can be had.
        if (sysinfo(&info) == 0) memory.freeBytes = uint64_t(info.freeram) * info.mem_unit;
    }
    memory.largestBlock = memory.freeBytes;
    // Under an address-space limit, only what is left of it.
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        uint64_t pages = 0;
        std::ifstream statm("/proc/self/statm");
        statm >> pages;
        const uint64_t used = pages * uint64_t(sysconf(_SC_PAGESIZE));
        // Unsigned subtraction would wrap once the use exceeds the limit.
        const uint64_t room = uint64_t(limit.rlim_cur) > used ? uint64_t(limit.rlim_cur) - used : 0;
        memory.largestBlock = std::min(memory.largestBlock, room);
    }
    return memory;
}

std::unique_ptr<uint8_t[]> AllocateTempBuffer(int32_t size, uint32_t& actual) {
    return AllocateTempBuffer(size, actual, SystemMemory());
}

std::unique_ptr<uint8_t[]> AllocateTempBuffer(int32_t size, uint32_t& actual, const MemoryFigures& memory) {
    actual = 0;
    const uint64_t asked = size > 0 ? uint64_t(size) : 0;
    // 5000 becomes 4096; 500, 0 and negative sizes become 1024.
    const uint64_t first = std::max(kUnit, asked / kUnit * kUnit);
    if (auto buffer = Allocate(first, memory)) {
        actual = uint32_t(first);
        return buffer;
    }
    if (asked <= kUnit) return nullptr;
    const uint64_t spare = memory.freeBytes > kReserve ? memory.freeBytes - kReserve : 0;
    // Asked 100000 with both figures at 90000: 99328 does not fit, 57232 is spare, and the
    // fallback is 56320.
    uint64_t fallback = std::min(spare, memory.largestBlock) / kUnit * kUnit;
    if (fallback == 0) fallback = kUnit;
    // Never more than was asked.
    fallback = std::min(fallback, first);
    auto buffer = Allocate(fallback, memory);
    if (buffer) actual = uint32_t(fallback);
    return buffer;
}

}  // namespace QVLib::FileMgr
