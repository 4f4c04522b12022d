// Identification of the wave file chosen for import, and its segment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card/ConverterCore.h"
#include "card/ErrorMessages.h"
#include "card/WaveFileProbe.h"
#include "support/TestVolume.h"
#include "support/WaveFileWriter.h"

using namespace QVLib::QV;
using namespace QVTest;

namespace {

// Each test gets its own volume, so files written by one test cannot be seen by another.
class WaveFileProbeTest : public ::testing::Test {
protected:
    // Files are named by full paths, as the open dialog hands them over.
    std::string FullPath(const std::string& name) const { return volume.Name() + ":" + name; }
    TestVolume volume;
};

TEST_F(WaveFileProbeTest, IdentificationTable) {
    const std::vector<int16_t> stereo = TestSignal(2, 40);
    // Offset 8 of a RIFF file holds the form type. Overwriting it leaves the RIFF tag and size
    // intact, so only a check of the form itself can refuse this file.
    Bytes riffAvi = MakeWav({.samples = {1, 2}});
    std::copy_n("AVI ", 4, riffAvi.begin() + 8);
    Bytes aifc = MakeAiff({.samples = {1, 2}});
    // Offsets 8 to 11 hold the FORM type, so this single byte turns AIFF into AIFC.
    aifc[11] = 'C';
    struct Case {
        const char* name;
        Bytes file;
        // Rows with ok false stop here: the loop skips the remaining fields for them, so their
        // defaults are not expectations.
        bool ok;
        WaveKind kind = WaveKind::Unknown;
        uint16_t channels = 0;
        uint32_t rate = 0;
        uint32_t frames = 0;
        uint32_t timeReference = 0;
    };
    // Frames count one sample per channel: the stereo signal has 80 samples but 40 frames. Rows
    // that set no rate or channel count rely on the writer's defaults, which the bext row expects
    // to be 48000 and 1.
    const std::vector<Case> cases = {
        {"WAV", MakeWav({.channels = 2, .sampleRate = 44100, .samples = stereo}), true, WaveKind::Wav, 2, 44100, 40},
        {"WAV with bext", MakeWav({.samples = {1, 2, 3}, .bextTimeReference = 4800}), true, WaveKind::WavBext, 1, 48000,
         3, 4800},
        {"WAV with bext out of range", MakeWav({.samples = {1, 2}, .bextTimeReference = 0xE31BA5FF}), false},
        {"AIFF", MakeAiff({.channels = 2, .sampleRate = 32000, .samples = stereo}), true, WaveKind::Aiff, 2, 32000, 40},
        {"RIFF of another form", riffAvi, false},
        {"AIFF-C", aifc, false},
        {"8-bit WAV", MakeWav({.samples = {1, 2}, .bitsPerSample = 8}), false},
        {"24-bit AIFF", MakeAiff({.samples = {1, 2, 3}, .sampleSize = 24}), false},
        {"3 bytes", ToBytes("RIF"), false},
        {"empty", {}, false},
        {"neither RIFF nor FORM", ToBytes("OggS and more bytes than four"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name has no extension and the kind starts as Unknown, so the result must come from
        // the file's contents.
        volume.Folder().WriteFile("probe", c.file);
        CWaveFileInfo info(volume.Ref(), FullPath("probe"), WaveKind::Unknown);
        EXPECT_EQ(ProbeWaveFile(info), c.ok);
        // Checked before refused files are skipped, because a refusal must close its fork too.
        EXPECT_EQ(FM::OpenForkCount(), 0);
        if (!c.ok) continue;
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.sampleRate, c.rate);
        EXPECT_EQ(info.frameCount, c.frames);
        EXPECT_EQ(info.timeReference, c.timeReference);
    }
    // A folder is refused even though its name ends like a wave file's.
    volume.Folder().MakeFolder("folder.wav");
    CWaveFileInfo folder(volume.Ref(), FullPath("folder.wav"), WaveKind::Unknown);
    EXPECT_FALSE(ProbeWaveFile(folder));
    CWaveFileInfo missing(volume.Ref(), FullPath("missing.wav"), WaveKind::Unknown);
    EXPECT_FALSE(ProbeWaveFile(missing));
    // Probing must not create the file it looks for.
    EXPECT_FALSE(volume.Folder().Exists("missing.wav"));
}

TEST_F(WaveFileProbeTest, OpenWaveFileReplacesTheDescription) {
    // 17 mono samples make 17 frames, while the 32 stereo samples below make 16.
    volume.Folder().WriteFile("a.wav", MakeWav({.samples = std::vector<int16_t>(17, 5)}));
    volume.Folder().WriteFile("b.aiff", MakeAiff({.channels = 2, .samples = std::vector<int16_t>(32, 5)}));
    volume.Folder().WriteFile("bad.wav", ToBytes("RIFF"));
    CConverterCore core;
    // A leftover error shows that a successful open resets it.
    core.lastError = kErrReadSong;
    ASSERT_TRUE(core.OpenWaveFile(volume.Ref(), FullPath("a.wav")));
    EXPECT_EQ(core.lastError, kErrNone);
    ASSERT_NE(core.wave, nullptr);
    EXPECT_EQ(core.wave->path, FullPath("a.wav"));
    EXPECT_EQ(core.wave->volume, volume.Ref());
    EXPECT_EQ(core.wave->kind, WaveKind::Wav);
    EXPECT_EQ(core.wave->frameCount, 17u);

    // The same core opens a second file without any reset between the two.
    ASSERT_TRUE(core.OpenWaveFile(volume.Ref(), FullPath("b.aiff")));
    EXPECT_EQ(core.wave->kind, WaveKind::Aiff);
    EXPECT_EQ(core.wave->frameCount, 16u);

    EXPECT_FALSE(core.OpenWaveFile(volume.Ref(), FullPath("bad.wav")));
    EXPECT_EQ(core.lastError, kErrReadWaveFile);
    EXPECT_EQ(core.wave, nullptr);  // the previous description is gone too
    EXPECT_EQ(FM::OpenForkCount(), 0);
}

TEST_F(WaveFileProbeTest, WholeWaveSegmentCountsAPartialBlock) {
    // Blocks hold 16 frames and the count rounds up, so 17 frames need 2. The last pair guards the
    // rounding: adding 15 to 0xFFFFFFFF in 32 bits would wrap to 14 and give 0 blocks.
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {{0, 0},  {1, 1},        {16, 1},
                                                              {17, 2}, {48000, 3000}, {0xFFFFFFFF, 0x10000000}};
    CConverterCore core;
    // A segment that matches no case shows that the old range is replaced, including its start.
    core.segment = std::make_unique<BlockRange>(5, 9);
    for (const auto& [frames, blocks] : cases) {
        // No file is written here; the segment is worked out from the description's frame count
        // alone.
        core.wave = std::make_unique<CWaveFileInfo>(volume.Ref(), "x", WaveKind::Wav);
        core.wave->frameCount = frames;
        core.SetWholeWaveSegment();
        ASSERT_NE(core.segment, nullptr);
        EXPECT_EQ(*core.segment, BlockRange(0, blocks)) << frames;
    }
    // Without a description the segment is empty rather than a crash.
    core.wave.reset();
    // The last case left a very large segment, so an empty one here proves that it was reset.
    core.SetWholeWaveSegment();
    EXPECT_EQ(*core.segment, BlockRange(0, 0));
}

}  // namespace
