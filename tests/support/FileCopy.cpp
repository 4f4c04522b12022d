/*
 * Copies through a 1 MiB buffer until read returns 0 or an error, or a write takes fewer bytes
 * than were read; nothing is reported to the caller.
 */
#include "support/FileCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace QVTest {

void CopyFile(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buffer(1 << 20);
    for (ssize_t n; in >= 0 && out >= 0 && (n = read(in, buffer.data(), buffer.size())) > 0;)
        if (write(out, buffer.data(), size_t(n)) != n) break;
    if (in >= 0) close(in);
    if (out >= 0) close(out);
}

}  // namespace QVTest
