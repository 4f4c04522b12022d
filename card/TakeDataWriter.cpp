#include "card/TakeDataWriter.h"

#include "card/ClusterStream.h"
#include "card/TakeEventTable.h"
#include "fileaccess/ByteOrderStream.h"

namespace QVLib::QV {

CTakeDataWriter::CTakeDataWriter(const CTakeEventTable& song, CByteOrderStream& stream, uint32_t blockCount)
    : takeData(stream), clusterStream(std::make_unique<CClusterStream>(song.GetBitsPerSample(), song.clusterSize)) {
    CForkStream& fork = takeData.stream;
    fork.SeekWrite(0, 2);
    const int64_t size = fork.TellWrite();
    // A take never starts inside the last cluster of another, and never at a
    // cluster number that 16 bits cannot hold.
    if (size < 0 || !GetFirstFreeCluster(uint64_t(size), song.clusterSize, firstCluster) ||
        !clusterStream->OpenWrite(takeData, firstCluster, blockCount))
        clusterStream.reset();
}

CTakeDataWriter::~CTakeDataWriter() = default;

bool CTakeDataWriter::WriteBlock(const CSampleBlock& block) { return clusterStream && clusterStream->Put(block); }

bool CTakeDataWriter::Flush() {
    const bool flushed = clusterStream && clusterStream->Flush();
    result = flushed ? 1 : 0;
    return flushed;
}

}  // namespace QVLib::QV
