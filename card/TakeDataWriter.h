#pragma once

#include <cstdint>
#include <memory>

namespace QVLib {
class CByteOrderStream;
}

namespace QVLib::QV {

class CClusterStream;
class CSampleBlock;
class CTakeEventTable;

// Appends one new take to a song's take data: the take starts at the first
// whole cluster behind everything the file holds, and its clusters are
// reserved by lengthening the file once, when the writer is made.
class CTakeDataWriter {
public:
    // A writer whose take cannot be placed (no cluster number for it, or the
    // file cannot be lengthened) has no cluster stream and writes nothing.
    CTakeDataWriter(const CTakeEventTable& song, CByteOrderStream& takeData, uint32_t blockCount);
    // Destroying the cluster stream writes out a partly filled cluster.
    ~CTakeDataWriter();
    CTakeDataWriter(const CTakeDataWriter&) = delete;
    CTakeDataWriter& operator=(const CTakeDataWriter&) = delete;

    // Appends the block's encoded bytes; false without a cluster stream.
    bool WriteBlock(const CSampleBlock& block);
    // Writes the take's last, partly filled cluster; the result is kept.
    bool Flush();

    bool HasClusterStream() const { return clusterStream != nullptr; }

    CByteOrderStream& takeData;
    uint16_t firstCluster = 0;
    uint8_t result = 0;
    std::unique_ptr<CClusterStream> clusterStream;
};

}  // namespace QVLib::QV
