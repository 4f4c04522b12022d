/*
 * Builds disk-information bytes, by default 8 + 56 = 64 with zeroed padding, and writes them into
 * the card's data folder.
 */
#include "support/CardWriter.h"

namespace QVTest {

Bytes DiskInfoBytes(std::string_view signature, size_t padding) {
    Bytes b(signature.begin(), signature.end());
    b.resize(b.size() + padding, 0);
    return b;
}

void WriteDiskInfo(const TempFolder& card, std::string_view name, const Bytes& bytes) {
    card.WriteFile(std::string(kCardHostFolder) + "/" + std::string(name), bytes);
}

}  // namespace QVTest
