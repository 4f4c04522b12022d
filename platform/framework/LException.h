#pragma once

// The framework's exception: a code that is either a four-character code
// ('nilP' for a missing resource, pane or object, 'asrt' for a failed
// assertion) or a negative operating-system error.
#include <cstdint>
#include <exception>
#include <string>

#include "platform/framework/MacTypes.h"

constexpr int32_t err_NilPointer = int32_t(FourCharCode("nilP"));
constexpr int32_t err_AssertionFailed = int32_t(FourCharCode("asrt"));

class LException : public std::exception {
public:
    explicit LException(int32_t code) : mCode(code), mText(Describe(code)) {}
    // With a text that says what was missing or wrong, for a person.
    LException(int32_t code, const std::string& detail) : mCode(code), mText(detail + " (" + Describe(code) + ")") {}
    int32_t GetErrorCode() const noexcept { return mCode; }
    const char* what() const noexcept override { return mText.c_str(); }

    // A four-character code as 'Tgrp' when its bytes are printable,
    // otherwise the number.
    static std::string CodeText(int32_t code) {
        std::string s = "'";
        for (int shift = 24; shift >= 0; shift -= 8) {
            char c = char((uint32_t(code) >> shift) & 0xFF);
            if (c < 0x20 || c > 0x7E) return std::to_string(code);
            s += c;
        }
        return s + "'";
    }

private:
    static std::string Describe(int32_t code) {
        if (code > 0x20000000) return "framework exception " + CodeText(code);
        return "framework exception " + std::to_string(code);
    }
    int32_t mCode;
    std::string mText;
};

[[noreturn]] inline void Throw_(int32_t code) { throw LException(code); }

template <typename T>
inline T* ThrowIfNil_(T* p) {
    if (p == nullptr) Throw_(err_NilPointer);
    return p;
}

inline void ThrowIfOSErr_(OSErr err) {
    if (err != 0) Throw_(err);
}
