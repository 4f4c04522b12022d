/*
 * Tests the AIFF side of the wave files: the exact bytes written, round trips through Export and
 * Import, and what reading accepts or refuses. Files to read are built in memory by MakeAiff or
 * put together from single chunks, so that one property at a time is off. Reading goes in steps on
 * one object: Open checks the container, ReadFormat finds the format and the sound data, and
 * SeekData and ReadFrames then fetch samples.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WaveTestUtil.h"
#include "wavefile/FormAiffFile.h"

namespace {

using namespace QVTest;
using QVLib::QV::CreateWaveFile;

class FormAiffFileTest : public WaveFileTest {
protected:
    // False means that either Open or ReadFormat refused the file; the two aren't told apart. What
    // the caller put into info goes in as it is, so a test can see which fields stay untouched.
    bool ReadFormatOf(const Bytes& file, CWaveFileInfo& info) {
        Put("in.aiff", file);
        auto wave = CreateWaveFile(WaveKind::Aiff);
        return wave->Open(Vol(), Path("in.aiff"), IWaveFile::kModeRead) && wave->ReadFormat(info);
    }
};

TEST_F(FormAiffFileTest, WritesThe86ByteKnownAnswer) {
    std::vector<int16_t> samples(16);
    // Runs from -30000 to 30000, so both signs occur and no value leaves the 16-bit range.
    for (int i = 0; i < 16; ++i) samples[i] = int16_t(i * 4000 - 30000);
    ASSERT_TRUE(Export(WaveKind::Aiff, "out.aiff", 1, 32000, samples));
    // The sizes nest: SSND has 8 + 16 * 2 = 40 bytes, and FORM has 4 + (8 + 18) + (8 + 40) = 78.
    // With the 8 bytes of its own header the file comes to 86.
    Bytes expected = {'F',  'O',  'R',  'M', 0, 0, 0, 78, 'A', 'I', 'F', 'F',  //
                      'C',  'O',  'M',  'M', 0, 0, 0, 18,                      //
                      0,    1,                                                 // channels
                      0,    0,    0,    16,                                    // frames
                      0,    16,                                                // bits
                      0x40, 0x0D, 0xFA, 0,   0, 0, 0, 0,  0,   0,              // 32000 Hz
                      'S',  'S',  'N',  'D', 0, 0, 0, 40,                      //
                      0,    0,    0,    0,   0, 0, 0, 0};                      // offset, block size
    for (int16_t s : samples) PutBE16(expected, uint16_t(s));
    const Bytes written = Get("out.aiff");
    ASSERT_EQ(written.size(), 86u);
    EXPECT_EQ(written, expected);
}

TEST_F(FormAiffFileTest, ExportRoundTripsMonoAndStereoAtEachRate) {
    for (uint16_t channels : {1, 2}) {
        for (uint32_t rate : {48000u, 44100u, 32000u}) {
            // Packs both loop values into one number: stereo at 44100 shows as 2044100.
            SCOPED_TRACE(channels * 1000000 + rate);
            const std::vector<int16_t> samples = TestSignal(channels, 48, rate);
            ASSERT_TRUE(Export(WaveKind::Aiff, "rt.aiff", channels, rate, samples));
            const Bytes f = Get("rt.aiff");
            // The rate sits at 28: 12 bytes of container header, 8 of chunk header, then channels,
            // frame count and bits with 2 + 4 + 2.
            EXPECT_EQ(Bytes(f.begin() + 28, f.begin() + 38), Extended80FromHz(rate));
            const ParsedWave p = ParseWave(f);
            ASSERT_TRUE(p.ok) << p.error;
            EXPECT_EQ(p.samples, samples);
            CWaveFileInfo info = Info("rt.aiff", WaveKind::Unknown);
            std::vector<int16_t> back;
            ASSERT_TRUE(Import(WaveKind::Aiff, "rt.aiff", info, back));
            EXPECT_EQ(info.kind, WaveKind::Aiff);  // as the caller set it
            EXPECT_EQ(info.channels, channels);
            EXPECT_EQ(info.sampleRate, rate);
            EXPECT_EQ(info.frameCount, 48u);
            EXPECT_EQ(back, samples);
        }
    }
}

TEST_F(FormAiffFileTest, ReadFormatTable) {
    auto aiff = [](AiffSpec s) { return MakeAiff(s); };
    auto n = [](size_t count) { return std::vector<int16_t>(count, 3); };
    Bytes rate449 = Extended80FromHz(44100);
    rate449[5] = 0x39;  // 44100 + 57/64
    // The exponent is the highest possible, which reads as infinity whatever the mantissa, so no
    // whole rate comes out.
    const Bytes infinite = {0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes tiny = {0x3F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0};  // 0.5 Hz
    const Bytes huge = {0x40, 0x1F, 0x80, 0, 0, 0, 0, 0, 0, 0};  // 2^32 Hz
    Bytes negative = Extended80FromHz(48000);
    // The top bit of the first byte is the sign; the rest still says 48000.
    negative[0] |= 0x80;
    // Two bytes short of the 18 that channels, frames, bits and rate take up.
    Bytes shortComm = MakeChunk("COMM", Bytes(16, 0), false);
    // The COMM and SSND chunks of a 4-frame file, to build odd layouts from.
    const Bytes base = aiff({.samples = n(4)});
    // COMM takes 8 + 18 = 26 bytes from 12 on, and SSND follows at 38. Both keep their headers and
    // can go into a container as they are.
    const Bytes comm(base.begin() + 12, base.begin() + 38);
    const Bytes ssnd(base.begin() + 38, base.end());
    // Refused files leave the numbers at 0, as they aren't compared.
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
        uint16_t channels = 0;
        uint32_t rate = 0;
        uint32_t frames = 0;
    };
    // The frame count comes from the size of the sound data, not from COMM: 4000 bytes of stereo
    // are 1000 frames although COMM says 7. A rate that can't be used gives 0 and the file is
    // still accepted, as is an odd channel count. With 65535 channels a frame would take 131070
    // bytes, so 16 bytes of samples hold none, and 0 channels must not end in a division by zero.
    const std::vector<Case> cases = {
        {"plain mono", aiff({.samples = n(10)}), true, 1, 48000, 10},
        {"stereo, SSND of 8 + 4000 bytes", aiff({.channels = 2, .samples = n(2000), .sampleFrames = 7}), true, 2, 48000,
         1000},
        {"rate of 44100.9", aiff({.samples = n(2), .rateBytes = rate449}), true, 1, 44100, 2},
        {"rate with exponent 0x7FFF", aiff({.samples = n(2), .rateBytes = infinite}), true, 1, 0, 2},
        {"rate below 1", aiff({.samples = n(2), .rateBytes = tiny}), true, 1, 0, 2},
        {"rate of 2^32", aiff({.samples = n(2), .rateBytes = huge}), true, 1, 0, 2},
        {"negative rate", aiff({.samples = n(2), .rateBytes = negative}), true, 1, 0, 2},
        {"0 channels", aiff({.channels = 0, .samples = n(8)}), true, 0, 48000, 0},
        {"channels 0xFFFF", aiff({.channels = -1, .samples = n(8)}), true, 65535, 48000, 0},
        {"channels 0x8000", aiff({.channels = int16_t(0x8000), .samples = n(8)}), true, 32768, 48000, 0},
        {"8 bits", aiff({.samples = n(8), .sampleSize = 8}), false},
        {"24 bits", aiff({.samples = n(9), .sampleSize = 24}), false},
        {"SSND before COMM, other chunks first",
         aiff({.samples = n(6),
               .chunksBeforeComm = {MakeChunk("COMT", Bytes(21, 'c'), false), MakeChunk("ANNO", Bytes(4, 'a'), false)},
               .ssndBeforeComm = true}),
         true, 1, 48000, 6},
        {"second COMM ignored",
         MakeContainer("FORM", "AIFF", {comm, MakeChunk("COMM", Bytes(18, 0), false), ssnd}, false), true, 1, 48000, 4},
        {"COMM of 16 bytes", MakeContainer("FORM", "AIFF", {shortComm, MakeChunk("SSND", Bytes(8, 0), false)}, false),
         false},
        {"SSND of 6 bytes",
         MakeContainer("FORM", "AIFF",
                       {comm, MakeChunk("SSND", Bytes(6, 0), false), MakeChunk("ANNO", Bytes(4, 0), false)}, false),
         false},
        {"no SSND", MakeContainer("FORM", "AIFF", {comm}, false), false},
        {"SSND offset 4", aiff({.samples = n(6), .ssndOffset = 4}), true, 1, 48000, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWaveFileInfo info = Info("in.aiff", WaveKind::Unknown);
        // A marker: reading an AIFF must leave the time reference alone, and the kind as well.
        info.timeReference = 5;
        const bool ok = ReadFormatOf(c.file, info);
        EXPECT_EQ(ok, c.ok);
        // The values mean something just when the file was accepted and should have been.
        if (!ok || !c.ok) continue;
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.sampleRate, c.rate);
        EXPECT_EQ(info.frameCount, c.frames);
        EXPECT_EQ(info.kind, WaveKind::Unknown);
        EXPECT_EQ(info.timeReference, 5u);
    }
}

// A legal SSND offset puts padding before the samples: reading skips it.
TEST_F(FormAiffFileTest, SoundDataOffsetIsAppliedWhenReading) {
    std::vector<int16_t> samples;
    for (int i = 0; i < 32; ++i) samples.push_back(int16_t(-i * 1000));
    // 7 puts the samples at an odd place in the file, so nothing may count on even positions.
    for (uint32_t offset : {0u, 4u, 7u}) {
        SCOPED_TRACE(offset);
        Put("off.aiff", MakeAiff({.channels = 2, .samples = samples, .ssndOffset = offset}));
        CWaveFileInfo info = Info("off.aiff", WaveKind::Unknown);
        std::vector<int16_t> back;
        ASSERT_TRUE(Import(WaveKind::Aiff, "off.aiff", info, back));
        EXPECT_EQ(info.frameCount, 16u);
        EXPECT_EQ(back, samples);

        auto wave = CreateWaveFile(WaveKind::Aiff);
        ASSERT_TRUE(wave->Open(Vol(), Path("off.aiff"), IWaveFile::kModeRead));
        // The position is in bytes from the first sample, with the padding left out. At 4 bytes
        // for a stereo frame, 8 is frame 2, so the left sample is samples[4] and the right one
        // samples[5].
        ASSERT_TRUE(wave->SeekData(8));  // frame 2
        CSampleBlock a(16), b(16);
        ASSERT_TRUE(wave->ReadFrames({&a, &b}, 1));
        EXPECT_EQ(a.samples[0], samples[4]);
        EXPECT_EQ(b.samples[0], samples[5]);
    }
    // An offset that points past the chunk leaves no samples: refused.
    Bytes bad = MakeAiff({.samples = {1, 2}});
    // The SSND body starts at 46 with the big-endian offset, whose low byte is at 49. There are 4
    // bytes of samples, so an offset of 9 lies beyond them.
    bad[46 + 3] = 9;
    Put("bad.aiff", bad);
    auto wave = CreateWaveFile(WaveKind::Aiff);
    CWaveFileInfo info = Info("bad.aiff", WaveKind::Unknown);
    // The container is in order, so Open succeeds, and the bad offset comes out in ReadFormat.
    // Without a place for the sound data SeekData has to fail too.
    ASSERT_TRUE(wave->Open(Vol(), Path("bad.aiff"), IWaveFile::kModeRead));
    EXPECT_FALSE(wave->ReadFormat(info));
    EXPECT_FALSE(wave->SeekData(0));
}

TEST_F(FormAiffFileTest, OpenForReadingNeedsTheFormAiffContainer) {
    const Bytes aiff = MakeAiff({.samples = {1, 2}});
    Bytes aifc = aiff;
    // Turns the form type "AIFF" into "AIFC" and leaves the rest as it was, so the refusal rests
    // on this one letter.
    aifc[11] = 'C';
    const std::vector<std::pair<Bytes, bool>> cases = {
        {aiff, true}, {aifc, false}, {MakeWav({.samples = {1, 2}}), false}};
    for (const auto& [file, ok] : cases) {
        Put("open.aiff", file);
        auto wave = CreateWaveFile(WaveKind::Aiff);
        EXPECT_EQ(wave->Open(Vol(), Path("open.aiff"), IWaveFile::kModeRead), ok);
    }
}

}  // namespace
