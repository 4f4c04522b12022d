/*
 * Tests walking, reading and writing a tree of chunks on small files built in memory. Helpers
 * build the bytes, OpenBytes puts them in a file and opens the fixture's one stream on it, and a
 * CChunkIterator or a container then works on that stream. CTestContainer makes objects for "leaf"
 * chunks alone, so any other id plays the unknown chunk. The stream is shared by the steps of a
 * test, so it has to be closed before the next file is opened.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WaveTestUtil.h"
#include "platform/filemanager/FileManager.h"
#include "wavefile/Chunk.h"

namespace {

using namespace QVTest;
using QVLib::CByteOrderStream;
using QVLib::CChunk;
using QVLib::CChunkId;
using QVLib::CChunkIterator;
using QVLib::CContainerChunk;
using QVLib::CForkStream;

// A leaf that reads a fixed number of bytes of its body.
class CTestLeaf : public CChunk {
public:
    // readBytes matters for reading and body for writing, so a test sets the one it needs. Asking
    // for more bytes than the chunk holds is how an overrun is made.
    explicit CTestLeaf(uint32_t readBytes = 0, Bytes body = {}) : CChunk("leaf"), readBytes(readBytes), body(body) {}
    bool ReadBody(CByteOrderStream& s) override {
        // The buffer gets its full size first because Read fills it in place. A failed read shows
        // in the stream's state.
        body.resize(readBytes);
        s.stream.Read(body.data(), readBytes);
        return s.Good();
    }
    bool WriteBody(CByteOrderStream& s) override {
        // Just the body goes out here. The id, the size and the pad byte of an odd body come from
        // the base class's Write.
        s.stream.Write(body.data(), int64_t(body.size()));
        return s.Good();
    }
    uint32_t readBytes;
    Bytes body;
};

class CTestContainer : public CContainerChunk {
public:
    explicit CTestContainer(uint32_t leafRead = 0) : CContainerChunk("TEST", "FORM"), leafRead(leafRead) {}
    // A null return marks the id as unknown: the reader then skips the chunk and does not count it
    // as an error.
    std::unique_ptr<CChunk> CreateChunk(CChunkId id) override {
        if (id == CChunkId("leaf")) return std::make_unique<CTestLeaf>(leafRead);
        return nullptr;
    }
    uint32_t leafRead;
};

// The fill bytes differ, 0xAB here and 0xCD in Other, so a body read from the wrong child shows up
// in a comparison.
Bytes Leaf(size_t n, bool pad = true) { return MakeChunk("leaf", Bytes(n, 0xAB), true, pad); }
Bytes Other(std::string_view id, size_t n) { return MakeChunk(id, Bytes(n, 0xCD), true); }
// A given size goes into the header in place of the true one, which makes containers that lie
// about their length. Children are joined as they are, so loose bytes can stand among them.
Bytes Tree(const std::vector<Bytes>& children, std::optional<uint32_t> size = std::nullopt) {
    return MakeContainer("TEST", "FORM", children, true, size);
}
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ChunkTreeTest : public WaveFileTest {
protected:
    // Some tests close the stream themselves to look at the finished file, so it may be closed
    // already.
    void TearDown() override {
        if (stream.stream.IsOpen()) stream.stream.Close();
    }

    CByteOrderStream& OpenBytes(const Bytes& bytes, uint32_t mode = CForkStream::kIn | CForkStream::kBinary) {
        Put("tree", bytes);
        // EXPECT and not ASSERT, as ASSERT can't be used in a function that returns a value. After
        // a failed open the test goes on with a stream that isn't open.
        EXPECT_EQ(stream.stream.Open(Vol(), ":tree", mode, FM::FourCharCode("BINA"), FM::FourCharCode("????")),
                  CForkStream::kOpened);
        return stream;
    }

    // A walk that Enter refuses keeps these defaults: not ok and no children. The offsets are
    // those of the bodies, 8 bytes after the child's header starts.
    struct Walk {
        bool ok = false;
        uint32_t state = 0;
        std::vector<std::string> ids;
        std::vector<int64_t> offsets;
    };

    // Walks every child of the file's container as the readers do.
    Walk WalkFile(const Bytes& bytes) {
        OpenBytes(bytes);
        CTestContainer container;
        CChunkIterator it(stream);
        Walk w;
        if (!it.Enter(container)) return w;
        CChunk::CHeader h;
        for (it.First(); it.IsGood(); it.Next()) {
            // A child the iterator calls good must also give its header. Children seen before a
            // failure stay in the lists, so a broken file still shows how far the walk came.
            EXPECT_TRUE(it.GetHeader(h));
            w.ids.push_back(h.id.Str());
            w.offsets.push_back(h.dataOffset);
        }
        w.state = it.State();
        w.ok = !it.HasFailed();
        return w;
    }

    CByteOrderStream stream{CByteOrderStream::kLittleEndian};
};

TEST_F(ChunkTreeTest, WalkTable) {
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
        std::vector<std::string> ids;
        std::vector<int64_t> offsets;
    };
    // The first child's header starts at 12, after id, size and form type, so its body is at 20.
    // Leaf(4) ends at 24, and the next body is at 24 + 8 = 32.
    const Bytes twoEven = Tree({Leaf(4), Other("abcd", 6)});
    const Bytes oddPadded = Tree({Leaf(3), Other("abcd", 2)});
    // The final pad byte left out of the container's size, and of the file.
    const Bytes oddLastUncounted = Tree({Other("abcd", 2), Leaf(3, false)});
    const Bytes oddLastPadOutside = Cat(oddLastUncounted, Bytes{0});
    Bytes nulId = Tree({MakeChunk(std::string("ab\0d", 4), Bytes(2, 1), true), Leaf(2)});
    Bytes pastEnd = Tree({Leaf(4), Other("abcd", 6)});
    // The size drops from 30 to 29, so the container ends at 37 while the last body runs from 32
    // to 38.
    pastEnd[4] -= 1;  // the container ends one byte before its last child does
    // Bytes appended with Cat keep the file long enough, so the container's size alone is at
    // fault. With a size of 4 + 10 + 4 = 18 the container ends at 26, but the header at 22 would
    // need to reach 30. In the cut files, 12 bytes less leaves 2 bytes of the second header, and 3
    // bytes less leaves half of the last body, whose header is still reported.
    const std::vector<Case> cases = {
        {"two even children", twoEven, true, {"leaf", "abcd"}, {20, 32}},
        {"odd child then pad byte", oddPadded, true, {"leaf", "abcd"}, {20, 32}},
        {"odd last child, pad not counted", oddLastUncounted, true, {"abcd", "leaf"}, {20, 30}},
        {"odd last child, pad after container", oddLastPadOutside, true, {"abcd", "leaf"}, {20, 30}},
        {"id holding a NUL byte", nulId, true, {"ab", "leaf"}, {20, 30}},
        {"same id twice", Tree({Leaf(2), Leaf(2)}), true, {"leaf", "leaf"}, {20, 30}},
        {"child one byte past its container", pastEnd, false, {"leaf"}, {20}},
        {"child header past its container", Cat(Tree({Leaf(2)}, 4 + 10 + 4), Bytes(16, 0)), false, {"leaf"}, {20}},
        {"stray bytes after the last child", Cat(Tree({Leaf(2), Bytes(5, 0)}), Bytes(8, 0)), false, {"leaf"}, {20}},
        {"only the form type", Tree({}), false, {}, {}},
        {"container of size 0", Tree({}, 0), false, {}, {}},
        {"size of 2^31", Tree({MakeChunk("leaf", Bytes(4, 0), true, true, 0x80000000u)}), false, {}, {}},
        {"size of 2^32 - 1",
         Tree({Leaf(2), MakeChunk("abcd", Bytes(4, 0), true, true, 0xFFFFFFFFu)}),
         false,
         {"leaf"},
         {20}},
        {"file cut in a child header", Bytes(twoEven.begin(), twoEven.end() - 12), false, {"leaf"}, {20}},
        {"file cut in the last body", Bytes(twoEven.begin(), twoEven.end() - 3), false, {"leaf", "abcd"}, {20, 32}},
        {"file cut before the second child", Bytes(twoEven.begin(), twoEven.begin() + 24), false, {"leaf"}, {20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // WalkFile leaves the stream open, so the file of the last round is closed before it is
        // replaced.
        if (stream.stream.IsOpen()) stream.stream.Close();
        const Walk w = WalkFile(c.file);
        EXPECT_EQ(w.ok, c.ok);
        EXPECT_EQ(w.ids, c.ids);
        EXPECT_EQ(w.offsets, c.offsets);
    }
}

TEST_F(ChunkTreeTest, ContainerWithOnlyItsFormTypeEndsAsFailed) {
    OpenBytes(Tree({}));
    CTestContainer container;
    CChunkIterator it(stream);
    // Before Enter the iterator counts as failed, so a loop on IsGood does nothing if Enter was
    // left out.
    EXPECT_EQ(it.State(), CChunkIterator::kFailed);
    ASSERT_TRUE(it.Enter(container));
    it.First();
    EXPECT_EQ(it.State(), CChunkIterator::kEnd | CChunkIterator::kFailed);
    CChunk::CHeader h;
    EXPECT_FALSE(it.GetHeader(h));
    // Next on a finished walk must change nothing, and the failure must not be lost.
    it.Next();
    EXPECT_EQ(it.State(), CChunkIterator::kEnd | CChunkIterator::kFailed);
}

TEST_F(ChunkTreeTest, EnterRefusesOtherIdsFormTypesAndSizes) {
    const Bytes good = Tree({Leaf(2)});
    // Byte 8 is the first of the form type and byte 0 the first of the id. The size stays right in
    // both, so the changed name is what gets refused.
    Bytes otherForm = good;
    otherForm[8] = 'X';
    Bytes otherId = good;
    otherId[0] = 'X';
    const Bytes huge = Tree({Leaf(2)}, 0x80000000u);
    for (const Bytes* file : std::vector<const Bytes*>{&otherForm, &otherId, &huge}) {
        if (stream.stream.IsOpen()) stream.stream.Close();
        OpenBytes(*file);
        CTestContainer container;
        CChunkIterator it(stream);
        EXPECT_FALSE(it.Enter(container));
        it.First();
        // No kEnd here, unlike the container with just a form type: that one was entered and ran
        // out, this one was never entered.
        EXPECT_EQ(it.State(), CChunkIterator::kFailed);
    }
}

TEST_F(ChunkTreeTest, ReadChunkMakesObjectsOnlyForKnownIdsAndCatchesOverruns) {
    // The leaf reader wants 6 bytes: enough for the first leaf, too many for
    // the second, whose body is 4 bytes.
    OpenBytes(Tree({Other("abcd", 8), Leaf(6), Leaf(4), Other("wxyz", 4)}));
    CTestContainer container(6);
    CChunkIterator it(stream);
    ASSERT_TRUE(it.Enter(container));
    it.First();
    std::unique_ptr<CChunk> chunk;
    ASSERT_TRUE(it.ReadChunk(chunk));
    EXPECT_EQ(chunk, nullptr);  // unknown: skipped
    it.Next();
    ASSERT_TRUE(it.ReadChunk(chunk));
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(static_cast<CTestLeaf&>(*chunk).body, Bytes(6, 0xAB));
    EXPECT_EQ(chunk->Header().size, 6u);
    it.Next();
    // The bytes of "wxyz" follow in the file, so a read of 6 has enough to take. The refusal has
    // to come from the child's own size of 4, and the pointer from the round before must be
    // cleared.
    EXPECT_FALSE(it.ReadChunk(chunk));
    EXPECT_EQ(chunk, nullptr);
    // The walk goes on past the refused child.
    it.Next();
    ASSERT_TRUE(it.IsGood());
    it.Next();
    EXPECT_EQ(it.State(), CChunkIterator::kEnd);
}

// Null entries hold the place of unknown children, so an index in Children() matches the position
// in the file. Code that goes through the list has to check for null.
TEST_F(ChunkTreeTest, ContainerReadKeepsUnknownChildrenAsNull) {
    OpenBytes(Tree({Leaf(2), Other("abcd", 3), Leaf(2)}));
    CTestContainer container(2);
    ASSERT_TRUE(container.Read(stream));
    ASSERT_EQ(container.Children().size(), 3u);
    EXPECT_NE(container.Children()[0], nullptr);
    EXPECT_EQ(container.Children()[1], nullptr);
    EXPECT_NE(container.Children()[2], nullptr);

    if (stream.stream.IsOpen()) stream.stream.Close();
    OpenBytes(Tree({}));
    CTestContainer empty;
    EXPECT_FALSE(empty.Read(stream));
}

TEST_F(ChunkTreeTest, WriteFromMemoryPatchesSizesInnermostFirst) {
    OpenBytes({}, CForkStream::kIn | CForkStream::kOut | CForkStream::kBinary);
    CTestContainer container;
    container.Children().push_back(std::make_unique<CTestLeaf>(0, Bytes{1, 2, 3, 4}));
    container.Children().push_back(nullptr);  // an unknown child read earlier: not written
    container.Children().push_back(std::make_unique<CTestLeaf>(0, Bytes{5, 6, 7, 8, 9, 10}));
    ASSERT_TRUE(container.Write(stream));
    // Closed first, so that the checks below see the finished file.
    stream.stream.Close();
    ASSERT_TRUE(stream.Good());
    EXPECT_EQ(Get("tree"), Tree({MakeChunk("leaf", {1, 2, 3, 4}, true), MakeChunk("leaf", {5, 6, 7, 8, 9, 10}, true)}));
    // 4 for the form type, 12 for the first leaf and 14 for the second make 30. The null child
    // adds nothing.
    EXPECT_EQ(GetLE32(Get("tree"), 4), 4u + (8 + 4) + (8 + 6));
}

TEST_F(ChunkTreeTest, WritePadsShortIdsAndOddBodies) {
    OpenBytes({}, CForkStream::kIn | CForkStream::kOut | CForkStream::kBinary);
    class CShort : public CTestLeaf {
    public:
        // mHeader is reached from a derived class, hence the local type. The id "ab" must be
        // filled up with zeros to four bytes.
        CShort() : CTestLeaf(0, {7, 7, 7}) { mHeader->id = CChunkId("ab"); }
    } chunk;
    ASSERT_TRUE(chunk.Write(stream));
    stream.stream.Close();
    EXPECT_EQ(Get("tree"), (Bytes{'a', 'b', 0, 0, 3, 0, 0, 0, 7, 7, 7, 0}));
    // The size says 3 although 4 bytes follow the header: the pad byte is written but not counted.
    EXPECT_EQ(chunk.Header().size, 3u);
    EXPECT_EQ(chunk.Header().dataOffset, 8);
}

TEST_F(ChunkTreeTest, WriteReportsAStreamThatFails) {
    // A stream that cannot seek for writing cannot patch the size.
    OpenBytes(Bytes(4, 0), CForkStream::kIn | CForkStream::kBinary);
    CTestLeaf readOnly(0, {1, 2});
    EXPECT_FALSE(readOnly.Write(stream));
    stream.stream.Close();

    // A body that reaches the disk through a failing write.
    FM::FailNthCall(FM::Op::Write, 1, FM::ioErr);
    OpenBytes({}, CForkStream::kIn | CForkStream::kOut | CForkStream::kBinary);
    CTestContainer container;
    container.Children().push_back(std::make_unique<CTestLeaf>(0, Bytes(5000, 1)));
    EXPECT_FALSE(container.Write(stream));
    // Clears the armed failure so that it can't hit a later call.
    FM::ResetTestSeams();
}

}  // namespace
