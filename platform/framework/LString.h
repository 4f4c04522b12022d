#pragma once

// LStr255: a length-prefixed string of at most 255 bytes, the form in which
// text passes to and from the platform. Header-only and free of the GUI, so
// that file code can use it without linking the window system.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/framework/MacTypes.h"

// Longest prefix of text, at most maxBytes long, that does not end inside a
// UTF-8 sequence. Text that is not UTF-8 is cut at the byte.
inline size_t CutAtCharBoundary(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    size_t n = maxBytes;
    size_t back = 0;
    while (n > 0 && back < 3 && (uint8_t(text[n]) & 0xC0) == 0x80) {
        --n;
        ++back;
    }
    // Only step back when the bytes really form a UTF-8 sequence; a
    // continuation byte after a Latin-1 letter is not one.
    if (back > 0 && n < text.size()) {
        uint8_t lead = uint8_t(text[n]);
        size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (len > 1 && len > back) return n;
        return maxBytes;
    }
    return n;
}

// The text of a length-prefixed string; a null string is empty.
inline std::string_view PStringView(ConstStringPtr pstr) {
    return pstr ? std::string_view(reinterpret_cast<const char*>(pstr + 1), pstr[0]) : std::string_view();
}

class LStr255 {
public:
    LStr255() { mBytes[0] = 0; }
    LStr255(const char* text) { Assign(text ? std::string_view(text) : std::string_view()); }
    LStr255(std::string_view text) { Assign(text); }
    LStr255(const std::string& text) { Assign(std::string_view(text)); }
    LStr255(ConstStringPtr pstr) { Assign(PStringView(pstr)); }

    LStr255& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }
    LStr255& operator=(const std::string& text) { return *this = std::string_view(text); }
    LStr255& operator=(const char* text) { return *this = std::string_view(text ? text : ""); }
    LStr255& operator+=(std::string_view text) {
        size_t n = CutAtCharBoundary(text, 255 - Length());
        if (n > 0) std::memcpy(mBytes + 1 + Length(), text.data(), n);
        mBytes[0] = uint8_t(Length() + n);
        return *this;
    }
    LStr255& operator+=(const LStr255& other) { return *this += other.View(); }
    LStr255& operator+=(const char* text) { return *this += std::string_view(text ? text : ""); }
    LStr255& operator+=(const std::string& text) { return *this += std::string_view(text); }

    uint8_t Length() const { return mBytes[0]; }
    bool IsEmpty() const { return mBytes[0] == 0; }
    const char* TextPtr() const { return reinterpret_cast<const char*>(mBytes + 1); }
    std::string_view View() const { return std::string_view(TextPtr(), Length()); }
    std::string ToString() const { return std::string(View()); }
    operator ConstStringPtr() const { return mBytes; }
    StringPtr Data() { return mBytes; }

    // Copies the string into a caller's Str255 and returns it.
    StringPtr CopyTo(Str255 out) const {
        std::memcpy(out, mBytes, size_t(Length()) + 1);
        return out;
    }

    // Compares ignoring the case of ASCII letters: <0, 0 or >0.
    int CompareToIgnoringCase(const LStr255& other) const {
        size_t n = std::min(Length(), other.Length());
        for (size_t i = 0; i < n; ++i) {
            int a = Lower(uint8_t(TextPtr()[i]));
            int b = Lower(uint8_t(other.TextPtr()[i]));
            if (a != b) return a - b;
        }
        return int(Length()) - int(other.Length());
    }

    bool operator==(const LStr255& other) const { return View() == other.View(); }

private:
    static int Lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
    // A text longer than 255 bytes loses its end, never half a character.
    void Assign(std::string_view text) {
        size_t n = CutAtCharBoundary(text, 255);
        // An empty view may have no data at all.
        if (n > 0) std::memcpy(mBytes + 1, text.data(), n);
        mBytes[0] = uint8_t(n);
    }
    unsigned char mBytes[256];
};
