#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QVTest {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(std::string_view text);

// n bytes of a pattern that does not repeat within a window or a cluster;
// another seed gives other bytes.
Bytes PatternBytes(size_t n, uint8_t seed = 0);

// A fresh folder under $TMPDIR, removed with everything in it on destruction.
// Relative paths use '/' and are taken inside the folder.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return mPath; }
    std::string HostPath(std::string_view rel) const;

    // Creates the folder and its parents.
    void MakeFolder(std::string_view rel) const;
    // Writes a file (parents created), replacing what was there.
    void WriteFile(std::string_view rel, const Bytes& bytes) const;
    void WriteFile(std::string_view rel, std::string_view text) const { WriteFile(rel, ToBytes(text)); }
    Bytes ReadFile(std::string_view rel) const;
    bool Exists(std::string_view rel) const;
    // Sets a file's or folder's permission bits (0444 locks a card file).
    void SetMode(std::string_view rel, unsigned mode) const;

private:
    std::string mPath;
};

// Removes a host folder tree; true when it is gone.
bool RemoveTree(const std::string& path);

}  // namespace QVTest
