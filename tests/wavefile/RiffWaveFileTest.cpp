/*
 * Checks the RIFF side of the wave file library against exact bytes. A test puts a file on the
 * fixture's volume or lets the library write one, opens it through the object that CreateWaveFile
 * gives, and compares the return values, the fields of CWaveFileInfo and the raw bytes read back.
 * Writing has two separate passes: samples go in behind room left for the header, and WriteFormat
 * later fills in that header without touching the samples. Written files are closed before their
 * bytes are compared, because the object may still hold samples until then. Several tests also run
 * the AIFF kind, to compare header sizes, byte order and limits.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "WaveTestUtil.h"
#include "platform/filemanager/FileManager.h"
#include "wavefile/RiffWaveFile.h"

namespace {

using namespace QVTest;
using QVLib::QV::CreateWaveFile;

// The cast to unsigned keeps the two's complement bits, so -2 becomes FE FF in the output.
Bytes Samples16LE(const std::vector<int16_t>& samples) {
    Bytes out;
    for (int16_t s : samples) PutLE16(out, uint16_t(s));
    return out;
}

// Adds to the shared fixture a probe that goes from bytes to format in one call. It rewrites the
// same in.wav on each call, so cases in a loop don't pile up files. A false result can come from
// Open or from ReadFormat; the tests that must tell them apart call Open themselves.
class RiffWaveFileTest : public WaveFileTest {
protected:
    // Reads the format of a file made of these bytes as the probe does.
    bool ReadFormatOf(const Bytes& file, CWaveFileInfo& info) {
        Put("in.wav", file);
        auto wave = CreateWaveFile(WaveKind::Wav);
        return wave->Open(Vol(), Path("in.wav"), IWaveFile::kModeRead) && wave->ReadFormat(info);
    }
};

// The header pass over 400 bytes of samples already in place.
TEST_F(RiffWaveFileTest, WritesThe446ByteKnownAnswer) {
    const std::vector<int16_t> samples = TestSignal(2, 100);
    // The header room starts as 0xEE rather than zero, so a header byte that WriteFormat skips
    // shows up in the comparison, even where the right value is 0.
    Bytes file(46, 0xEE);
    const Bytes data = Samples16LE(samples);
    file.insert(file.end(), data.begin(), data.end());
    Put("out.wav", file);

    auto wave = CreateWaveFile(WaveKind::Wav);
    // This mode keeps the existing content; a mode that cuts the file would lose the samples that
    // the header is being written for.
    ASSERT_TRUE(wave->Open(Vol(), Path("out.wav"), IWaveFile::kModeReadWrite));
    CWaveFileInfo info = Info("out.wav", WaveKind::Wav);
    info.channels = 2;
    info.sampleRate = 48000;
    info.frameCount = 100;
    ASSERT_TRUE(wave->WriteFormat(info));
    ASSERT_TRUE(wave->Close());

    // The sizes follow from the file: the RIFF size is 446 - 8 = 438 = 0x1B6, and the data size is
    // 100 frames x 2 channels x 2 bytes = 400 = 0x190. The 18-byte fmt makes the header 12 + 8 +
    // 18 + 8 = 46 bytes.
    const Bytes header = {'R',  'I',  'F',  'F',  0xB6, 0x01, 0, 0, 'W', 'A', 'V', 'E',  //
                          'f',  'm',  't',  ' ',  18,   0,    0, 0,                      //
                          1,    0,    2,    0,    0x80, 0xBB, 0, 0,                      // PCM, 2 channels, 48000
                          0x00, 0xEE, 0x02, 0x00,                                        // 192,000 bytes a second
                          4,    0,    16,   0,    0,    0,                               // block align, bits, extension
                          'd',  'a',  't',  'a',  0x90, 0x01, 0, 0};
    Bytes expected = header;
    expected.insert(expected.end(), data.begin(), data.end());
    const Bytes written = Get("out.wav");
    ASSERT_EQ(written.size(), 446u);
    EXPECT_EQ(written, expected);
}

// The header adds up as 12 for the container, 8 + 858 for bext, 8 + 18 for fmt and 8 for the data
// chunk's head, 912 in all. The 32 mono samples add 64 bytes, and the RIFF size leaves out the
// first 8: 904 + 64.
TEST_F(RiffWaveFileTest, WritesThe912ByteBextHeader) {
    const std::vector<int16_t> samples = TestSignal(1, 32);
    ASSERT_TRUE(Export(WaveKind::WavBext, "bext.wav", 1, 44100, samples, 3000));
    const Bytes f = Get("bext.wav");
    ASSERT_EQ(f.size(), 912u + 64);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
    EXPECT_EQ(GetLE32(f, 4), 904u + 64);
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEbext");
    EXPECT_EQ(GetLE32(f, 16), 858u);
    EXPECT_EQ(GetLE32(f, 358), 48000u);  // start block 3000 x 16
    EXPECT_EQ(GetLE32(f, 362), 0u);      // time reference high
    // The bext body runs from 20 up to 878, which is 858 bytes. All of it must be zero except the
    // low half of the time reference at 358 to 361, so stray memory can't leak into the file.
    for (size_t i = 20; i < 878; ++i) {
        if (i >= 358 && i < 362) continue;
        ASSERT_EQ(f[i], 0) << "bext byte " << i;
    }
    EXPECT_EQ(std::string(f.begin() + 878, f.begin() + 882), "fmt ");
    EXPECT_EQ(GetLE32(f, 882), 18u);
    EXPECT_EQ(GetLE32(f, 890), 44100u);
    EXPECT_EQ(std::string(f.begin() + 904, f.begin() + 908), "data");
    EXPECT_EQ(GetLE32(f, 908), 64u);
    EXPECT_EQ(Bytes(f.begin() + 912, f.end()), Samples16LE(samples));

    // The kind starts as Unknown, so the WavBext found below must come from reading the file. The
    // import asks for plain Wav: the bext chunk decides the kind, not the object that was asked
    // for.
    CWaveFileInfo info = Info("bext.wav", WaveKind::Unknown);
    std::vector<int16_t> back;
    ASSERT_TRUE(Import(WaveKind::Wav, "bext.wav", info, back));
    EXPECT_EQ(info.kind, WaveKind::WavBext);
    EXPECT_EQ(info.timeReference, 48000u);
    EXPECT_EQ(back, samples);
}

TEST_F(RiffWaveFileTest, ExportRoundTripsMonoAndStereo) {
    for (uint16_t channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::vector<int16_t> samples = TestSignal(channels, 160, channels);
        ASSERT_TRUE(Export(WaveKind::Wav, "rt.wav", channels, 32000, samples));
        const ParsedWave p = ParseWave(Get("rt.wav"));
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.channels, channels);
        EXPECT_EQ(p.sampleRate, 32000u);
        EXPECT_EQ(p.frames, 160u);
        // 46 means the plain export writes no chunk beyond fmt and data.
        EXPECT_EQ(p.firstSample, 46u);
        EXPECT_FALSE(p.bextTimeReference);
        EXPECT_EQ(p.samples, samples);
        CWaveFileInfo info = Info("rt.wav", WaveKind::Unknown);
        std::vector<int16_t> back;
        ASSERT_TRUE(Import(WaveKind::Wav, "rt.wav", info, back));
        EXPECT_EQ(back, samples);
    }
}

TEST_F(RiffWaveFileTest, CreatingCutsALongerOldFileButTheHeaderPassDoesNot) {
    // The old file is far longer than the 46 + 64 bytes of the export, so old 0x55 bytes would
    // remain at the end if creating didn't cut it.
    Put("old.wav", Bytes(10000, 0x55));
    const std::vector<int16_t> samples = TestSignal(2, 16);
    ASSERT_TRUE(Export(WaveKind::Wav, "old.wav", 2, 48000, samples));
    const Bytes f = Get("old.wav");
    EXPECT_EQ(f.size(), 46u + 64);
    EXPECT_EQ(ParseWave(f).samples, samples);

    // The header pass alone keeps every byte after the header.
    Bytes longer = f;
    // Adds 390 bytes that the data chunk doesn't count, which a header pass that cut or rebuilt
    // the file would lose.
    longer.resize(500, 0x77);
    Put("old.wav", longer);
    auto header = CreateWaveFile(WaveKind::Wav);
    ASSERT_TRUE(header->Open(Vol(), Path("old.wav"), IWaveFile::kModeReadWrite));
    CWaveFileInfo info = Info("old.wav", WaveKind::Wav);
    info.channels = 2;
    // A different rate from the export's 48000 proves that the header was really rewritten; the
    // rate sits at offset 24.
    info.sampleRate = 44100;
    info.frameCount = 16;
    ASSERT_TRUE(header->WriteFormat(info));
    ASSERT_TRUE(header->Close());
    const Bytes after = Get("old.wav");
    ASSERT_EQ(after.size(), 500u);
    EXPECT_EQ(GetLE32(after, 24), 44100u);
    EXPECT_EQ(Bytes(after.begin() + 46, after.end()), Bytes(longer.begin() + 46, longer.end()));
}

TEST_F(RiffWaveFileTest, ReadFormatTable) {
    auto wav = [](WavSpec s) { return MakeWav(s); };
    // The count is of samples, not frames, so the same 501 samples make 501 mono frames or 250
    // stereo ones.
    auto mono = [](size_t n) { return std::vector<int16_t>(n, 7); };
    // A "data" chunk of an odd byte count, as no spec of samples can say.
    auto oddData = [](uint16_t channels, size_t bytes) {
        // A complete 16-byte PCM fmt, written field by field: tag, channels, rate, bytes a second,
        // block align, bits. With 1001 data bytes in mono the frame count rounds down to 500 and
        // the odd last byte is dropped.
        Bytes fmt;
        PutLE16(fmt, 1);
        PutLE16(fmt, channels);
        PutLE32(fmt, 48000);
        PutLE32(fmt, 96000);
        PutLE16(fmt, 2);
        PutLE16(fmt, 16);
        return MakeContainer("RIFF", "WAVE", {MakeChunk("fmt ", fmt, true), MakeChunk("data", Bytes(bytes, 1), true)},
                             true);
    };
    // The odd length matters: RIFF chunks start at even offsets, so a reader that steps 23 bytes
    // instead of 24 misses the next chunk.
    const Bytes list = MakeChunk("LIST", Bytes(23, 'x'), true);
    // The defaults serve the refused files, whose fields aren't compared. The 77 is a marker: a
    // file without bext must leave the caller's time reference as it was.
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
        uint16_t channels = 0;
        uint32_t frames = 0;
        WaveKind kind = WaveKind::Wav;  // stays as the caller set it
        uint32_t timeReference = 77;
    };
    // 1002 bytes at 4 bytes a frame make 250 whole frames, and the last 2 bytes are ignored.
    WavSpec stereo{.channels = 2, .samples = mono(501)};
    // The cases pin these rules. The tag decides, not the fmt size: 40 bytes pass as PCM but not
    // as 0xFFFE. The first fmt wins, since the second one, all zeros, would give 0 channels. Zero
    // channels give 0 frames instead of a division by zero. A bext needs at least 602 bytes, a
    // zero high half and at least one frame, and time reference plus frames may reach 0xE31BA600
    // but not pass it: 0xE31BA5FF + 1 is accepted, 0xE31BA5FF + 2 is not.
    const std::vector<Case> cases = {
        {"16-byte fmt, 1002 data bytes mono", wav({.samples = mono(501)}), true, 1, 501},
        {"1002 data bytes stereo", wav(stereo), true, 2, 250},
        {"1001 data bytes", oddData(1, 1001), true, 1, 500},
        {"18-byte fmt", wav({.samples = mono(4), .fmtSize = 18}), true, 1, 4},
        {"40-byte fmt of PCM", wav({.samples = mono(4), .fmtSize = 40}), true, 1, 4},
        {"40-byte extensible fmt", wav({.samples = mono(4), .formatTag = 0xFFFE, .fmtSize = 40}), false},
        {"14-byte fmt", wav({.samples = mono(4), .fmtSize = 14}), false},
        {"17-byte fmt", wav({.samples = mono(4), .fmtSize = 17}), false},
        {"float", wav({.samples = mono(4), .formatTag = 3}), false},
        {"8 bits", wav({.samples = mono(4), .bitsPerSample = 8}), false},
        {"24 bits", wav({.samples = mono(6), .bitsPerSample = 24}), false},
        {"fmt after data, LIST between", wav({.samples = mono(8), .chunksBeforeData = {list}, .dataBeforeFmt = true}),
         true, 1, 8},
        {"second fmt ignored", wav({.samples = mono(8), .chunksBeforeData = {MakeChunk("fmt ", Bytes(16, 0), true)}}),
         true, 1, 8},
        {"no data", MakeContainer("RIFF", "WAVE", {MakeChunk("fmt ", Bytes(16, 0), true)}, true), false},
        {"no fmt", MakeContainer("RIFF", "WAVE", {MakeChunk("data", Bytes(16, 0), true)}, true), false},
        {"0 channels", wav({.channels = 0, .samples = mono(8)}), true, 0, 0},
        {"valid bext", wav({.samples = mono(8), .bextTimeReference = 96000}), true, 1, 8, WaveKind::WavBext, 96000},
        {"bext time reference high 1", wav({.samples = mono(8), .bextTimeReference = 0, .bextTimeReferenceHigh = 1}),
         false},
        {"bext at the last sample, 1 frame", wav({.samples = mono(1), .bextTimeReference = 0xE31BA5FF}), true, 1, 1,
         WaveKind::WavBext, 0xE31BA5FF},
        {"bext at the last sample, 2 frames", wav({.samples = mono(2), .bextTimeReference = 0xE31BA5FF}), false},
        {"bext past the last sample", wav({.samples = mono(1), .bextTimeReference = 0xE31BA600}), false},
        {"bext with no frames", wav({.samples = {}, .bextTimeReference = 0}), false},
        {"bext of 602 bytes", wav({.samples = mono(2), .bextTimeReference = 5, .bextSize = 602}), true, 1, 2,
         WaveKind::WavBext, 5},
        {"bext of 601 bytes", wav({.samples = mono(2), .bextTimeReference = 5, .bextSize = 601}), false},
        {"bext with a long coding history", wav({.samples = mono(2), .bextTimeReference = 5, .bextSize = 4000}), true,
         1, 2, WaveKind::WavBext, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWaveFileInfo info = Info("in.wav", WaveKind::Wav);
        info.timeReference = 77;
        const bool ok = ReadFormatOf(c.file, info);
        EXPECT_EQ(ok, c.ok);
        // After a refusal the fields mean nothing, and a wrong outcome has already been reported
        // above, so the comparisons would only add noise.
        if (!ok || !c.ok) continue;
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.sampleRate, 48000u);
        EXPECT_EQ(info.frameCount, c.frames);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.timeReference, c.timeReference);
    }
}

TEST_F(RiffWaveFileTest, OpenForReadingNeedsTheRiffWaveContainer) {
    const Bytes wav = MakeWav({.samples = {1, 2}});
    Bytes avi = wav;
    // Offset 8 holds the form type, so this file differs from a good one only there; the next one
    // differs only in the container's own tag.
    std::copy_n("AVI ", 4, avi.begin() + 8);
    Bytes rifx = wav;
    rifx[3] = 'X';
    const Bytes aiff = MakeAiff({.samples = {1, 2}});
    const std::vector<std::pair<Bytes, bool>> cases = {
        {wav, true}, {avi, false}, {rifx, false}, {aiff, false}, {Bytes{'R', 'I', 'F'}, false}};
    for (const auto& [file, ok] : cases) {
        Put("open.wav", file);
        auto wave = CreateWaveFile(WaveKind::Wav);
        EXPECT_EQ(wave->Open(Vol(), Path("open.wav"), IWaveFile::kModeRead), ok);
    }
    auto wave = CreateWaveFile(WaveKind::Wav);
    EXPECT_FALSE(wave->Open(Vol(), Path("missing.wav"), IWaveFile::kModeRead));
    // A failed open for reading must not leave a new empty file behind.
    EXPECT_FALSE(volume.Folder().Exists("missing.wav"));
    // The objects in the loop were never closed by hand, so this also proves that destroying one
    // releases its fork, and that a refused open keeps none.
    EXPECT_EQ(FM::OpenForkCount(), 0);
}

TEST_F(RiffWaveFileTest, SeekDataFindsTheDataChunkAfterOtherChunks) {
    std::vector<int16_t> samples(40);
    // Each value tells its own position, so a read from the wrong place shows which sample it hit.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(1000 + i);
    Put("list.wav", MakeWav({.samples = samples, .chunksBeforeData = {MakeChunk("LIST", Bytes(13, 'x'), true)}}));
    // SeekData takes bytes from the first sample, not frames: offset 30 is sample 15, so the first
    // value read is 1015.
    for (uint32_t offset : {0u, 2u, 30u}) {
        auto wave = CreateWaveFile(WaveKind::Wav);
        ASSERT_TRUE(wave->Open(Vol(), Path("list.wav"), IWaveFile::kModeRead));
        ASSERT_TRUE(wave->SeekData(offset));
        CSampleBlock block(16);
        ASSERT_TRUE(wave->ReadFrames({&block}, 3));
        EXPECT_EQ(block.samples[0], 1000 + int(offset / 2));
        EXPECT_EQ(block.samples[2], 1002 + int(offset / 2));
    }
    Put("nodata.wav", MakeContainer("RIFF", "WAVE", {MakeChunk("fmt ", Bytes(16, 0), true)}, true));
    auto wave = CreateWaveFile(WaveKind::Wav);
    // Open checks the container alone, so a file without a data chunk opens and fails only when
    // its samples are sought.
    ASSERT_TRUE(wave->Open(Vol(), Path("nodata.wav"), IWaveFile::kModeRead));
    EXPECT_FALSE(wave->SeekData(0));
}

TEST_F(RiffWaveFileTest, ReadFramesInterleavesAndGuardsItsArguments) {
    std::vector<int16_t> samples;
    // 40 samples in two channels are 20 frames. All values are multiples of 100, so the filler 9
    // below can't be mistaken for a sample.
    for (int i = 0; i < 40; ++i) samples.push_back(int16_t(i * 100 - 1500));
    Put("il.wav", MakeWav({.channels = 2, .samples = samples}));
    auto wave = CreateWaveFile(WaveKind::Wav);
    ASSERT_TRUE(wave->Open(Vol(), Path("il.wav"), IWaveFile::kModeRead));
    ASSERT_TRUE(wave->SeekData(0));
    CSampleBlock a(16), b(16);
    for (int f = 0; f < 16; ++f) a.samples[f] = b.samples[f] = 9;
    ASSERT_TRUE(wave->ReadFrames({&a, &b}, 5));
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(a.samples[f], samples[2 * f]);
        EXPECT_EQ(b.samples[f], samples[2 * f + 1]);
    }
    EXPECT_EQ(a.samples[5], 9);
    EXPECT_EQ(b.samples[15], 9);
    // A null entry reads and discards its channel.
    ASSERT_TRUE(wave->ReadFrames({nullptr, &b}, 1));
    // Five frames are already gone, so this is frame 5, whose right sample is number 11. The null
    // left entry still moves the stream past sample 10.
    EXPECT_EQ(b.samples[0], samples[11]);
    EXPECT_TRUE(wave->ReadFrames({&a, &b}, 0));
    // 17 frames exceed the 16 that a block holds. The refusal must come before anything is read:
    // the next read still starts at frame 6, sample 12.
    EXPECT_FALSE(wave->ReadFrames({&a, &b}, 17));
    // Past the end of the samples: the 14 frames before it still arrive.
    EXPECT_FALSE(wave->ReadFrames({&a, &b}, 16));
    EXPECT_EQ(a.samples[0], samples[12]);
    EXPECT_EQ(a.samples[13], samples[38]);
    EXPECT_EQ(b.samples[13], samples[39]);
}

TEST_F(RiffWaveFileTest, WriteBlockRefusesANullEntry) {
    auto wave = CreateWaveFile(WaveKind::Wav);
    ASSERT_TRUE(wave->Open(Vol(), Path("w.wav"), IWaveFile::kModeWrite));
    ASSERT_TRUE(wave->SeekData(0));
    CSampleBlock a(16);
    // Unlike ReadFrames, which skips a null channel, writing refuses the whole block. The file
    // size at the end shows that nothing of the valid channel was taken either.
    EXPECT_FALSE(wave->WriteBlock({&a, nullptr}));
    EXPECT_TRUE(wave->WriteBlock({}));
    ASSERT_TRUE(wave->Close());
    EXPECT_EQ(Get("w.wav"), Bytes(46, 0));  // only the room for the header
}

TEST_F(RiffWaveFileTest, FirstSampleLandsAfterEachFormatsHeader) {
    for (WaveKind kind : {WaveKind::Wav, WaveKind::WavBext, WaveKind::Aiff}) {
        SCOPED_TRACE(kind);
        auto wave = CreateWaveFile(kind);
        ASSERT_NE(wave, nullptr);
        ASSERT_TRUE(wave->Open(Vol(), Path("first"), IWaveFile::kModeWrite));
        ASSERT_TRUE(wave->SeekData(0));
        CSampleBlock block(16);
        // -2 is 0xFFFE, whose two bytes differ, so a swapped byte order can't pass unnoticed.
        block.samples[0] = -2;
        ASSERT_TRUE(wave->WriteBlock({&block}));
        ASSERT_TRUE(wave->Close());
        // The AIFF header is 12 + 26 + 16 = 54 bytes: container, COMM chunk, and the SSND head
        // with its offset and block size fields.
        const size_t at = kind == WaveKind::Wav ? 46 : kind == WaveKind::WavBext ? 912 : 54;
        const Bytes f = Get("first");
        ASSERT_EQ(f.size(), at + 32);
        // -2 in the file's byte order.
        EXPECT_EQ(f[at], kind == WaveKind::Aiff ? 0xFF : 0xFE);
        EXPECT_EQ(f[at + 1], kind == WaveKind::Aiff ? 0xFE : 0xFF);
        // The range is half open: 105 - 5 = 100 blocks x 16 frames x 2 channels x 2 bytes = 6400.
        // The size comes from the kind and the arguments, not from the closed file, which holds
        // one block.
        EXPECT_EQ(wave->GetFileSize({5, 105}, 2), at + 6400);
    }
    // An unknown kind gives null rather than a default format, so callers must check the pointer.
    EXPECT_EQ(CreateWaveFile(WaveKind::Unknown), nullptr);
    EXPECT_EQ(CreateWaveFile(WaveKind(100)), nullptr);
}

// Opening and closing is enough to set the codes; no sample or header is written here.
TEST_F(RiffWaveFileTest, CreatedFilesGetTheirFormatsTypeAndCreator) {
    const std::vector<std::tuple<WaveKind, const char*, const char*, const char*>> cases = {
        {WaveKind::Wav, "t.wav", "WAVE", "????"},
        {WaveKind::WavBext, "t-bext.wav", "WAVE", "????"},
        {WaveKind::Aiff, "t.aiff", "AIFF", "TVOD"}};
    for (const auto& [kind, name, type, creator] : cases) {
        SCOPED_TRACE(name);
        auto wave = CreateWaveFile(kind);
        ASSERT_TRUE(wave->Open(Vol(), Path(name), IWaveFile::kModeWrite));
        ASSERT_TRUE(wave->Close());
        FM::FSSpec spec;
        ASSERT_EQ(FM::MakeFSSpec(Vol(), FM::kRootFolderID, Path(name), spec), FM::noErr);
        FM::FourCC t = 0, c = 0;
        ASSERT_EQ(FM::GetFileTypeCreator(spec, t, c), FM::noErr);
        // Packs the four characters with the first in the highest byte, as a FourCC holds them,
        // and leaves out the string's end mark.
        auto code = [](const char* s) { return FM::FourCC(GetBE32(Bytes(s, s + 4), 0)); };
        EXPECT_EQ(t, code(type));
        EXPECT_EQ(c, code(creator));
    }
}

TEST_F(RiffWaveFileTest, WriteFormatRefusesSizesBeyond32Bits) {
    // Opening for reading and writing accepts these zeros, so unlike kModeRead it doesn't demand a
    // valid container first.
    Put("big.wav", Bytes(46, 0));
    for (WaveKind kind : {WaveKind::Wav, WaveKind::WavBext, WaveKind::Aiff}) {
        auto wave = CreateWaveFile(kind);
        ASSERT_TRUE(wave->Open(Vol(), Path("big.wav"), IWaveFile::kModeReadWrite));
        CWaveFileInfo info = Info("big.wav", kind);
        info.channels = 1;
        info.sampleRate = 48000;
        // The samples alone still fit: 0x7FFFFFF0 x 2 = 0xFFFFFFE0. Adding the 38 header bytes
        // that the Wav RIFF size counts passes 0xFFFFFFFF, so the check must cover the whole file,
        // not just the data.
        info.frameCount = 0x7FFFFFF0;
        EXPECT_FALSE(wave->WriteFormat(info));
        info.channels = 2;
        // Here the data size itself needs more than 32 bits: 0xFFFFFFFF x 4 = 0x3FFFFFFFC. Cut to
        // 32 bits with 38 added it would wrap to 34 and look harmless, so the sum needs a wider
        // type.
        info.frameCount = 0xFFFFFFFF;
        EXPECT_FALSE(wave->WriteFormat(info));
        // A refused format is not a lost write, so the close succeeds, and the unchanged 46 bytes
        // show that the refusal came before any output.
        EXPECT_TRUE(wave->Close());
        EXPECT_EQ(Get("big.wav"), Bytes(46, 0));
    }
}

TEST_F(RiffWaveFileTest, CloseReportsSamplesThatDidNotReachTheDisk) {
    auto wave = CreateWaveFile(WaveKind::Wav);
    ASSERT_TRUE(wave->Open(Vol(), Path("full.wav"), IWaveFile::kModeWrite));
    ASSERT_TRUE(wave->SeekData(0));
    CSampleBlock block(16);
    ASSERT_TRUE(wave->WriteBlock({&block}));
    // Armed after WriteBlock has succeeded: the block is only held in memory, so the first
    // platform write happens in Close, and its result is the caller's only sign of the loss.
    FM::FailNthCall(FM::Op::Write, 1, FM::dskFulErr);
    EXPECT_FALSE(wave->Close());
    FM::ResetTestSeams();
    // Path and volume outlive the failed close, so a caller can still tell which file is
    // incomplete.
    EXPECT_EQ(wave->GetPath(), Path("full.wav"));
    EXPECT_EQ(wave->GetVolume(), Vol());
}

}  // namespace
