// Our files read by the standard tools, and theirs read by us. The tools
// come from the Makefile's package list; a test is skipped only where one
// is missing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "WaveTestUtil.h"
#include "card/ConverterCore.h"
#include "card/ErrorMessages.h"
#include "card/WaveFileProbe.h"
#include "support/RunTool.h"

namespace {

using namespace QVTest;
using QVLib::QV::ProbeWaveFile;

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// itself. The do-while makes it a single statement.
#define REQUIRE_TOOL(name)                                                \
    do {                                                                  \
        if (!HaveTool(name)) GTEST_SKIP() << name << " is not installed"; \
    } while (0)

// Low byte first on any host, to match the little-endian raw data the tools are asked for.
Bytes ToRaw(const std::vector<int16_t>& samples) {
    Bytes out;
    for (int16_t s : samples) PutLE16(out, uint16_t(s));
    return out;
}

// The inverse of ToRaw. The bytes pass through uint8_t because a plain char may be negative and
// would spill its sign into the high byte: D0 8A must give 0x8AD0, which is -30000.
std::vector<int16_t> FromRaw(const std::string& raw) {
    std::vector<int16_t> out;
    // Written as i + 1 < size, since size - 1 would wrap around on empty output. A single byte
    // left at the end is dropped.
    for (size_t i = 0; i + 1 < raw.size(); i += 2)
        out.push_back(int16_t(uint16_t(uint8_t(raw[i]) | (uint8_t(raw[i + 1]) << 8))));
    return out;
}

// The value after "key :" on the first line that starts with key.
std::string Field(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind with position 0 looks at the start of the line alone, so a key further inside a
        // line doesn't match.
        if (line.rfind(key, 0) != 0) continue;
        const size_t colon = line.find(':');
        // A line can start with the key and have no value, so the search goes on.
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        const size_t start = value.find_first_not_of(' ');
        // Blanks before the value go, those after it stay. A key without a value gives the same
        // empty string as a missing key.
        return start == std::string::npos ? "" : value.substr(start);
    }
    return "";
}

// The tools end their answer with a line break, which would spoil a comparison with to_string.
std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

struct OurFile {
    WaveKind kind;
    uint16_t channels;
    const char* name;
};

const std::vector<OurFile> kOurFiles = {
    {WaveKind::Wav, 1, "mono.wav"},          {WaveKind::Wav, 2, "stereo.wav"},
    {WaveKind::WavBext, 1, "mono-bext.wav"}, {WaveKind::WavBext, 2, "stereo-bext.wav"},
    {WaveKind::Aiff, 1, "mono.aiff"},        {WaveKind::Aiff, 2, "stereo.aiff"},
};
constexpr uint32_t kFrames = 1024;
constexpr uint32_t kRate = 44100;
// Stored in the file as a time reference of 16 frames to the block, so 3000 blocks are 48000.
constexpr uint32_t kStartBlock = 3000;

class InteropTest : public WaveFileTest {
protected:
    std::vector<int16_t> MakeOurs(const OurFile& f) const {
        // With 1 or 2 channels and a step of 3 for the kind, the sum is different for each of the
        // six files, so their signals can be told apart.
        std::vector<int16_t> samples = TestSignal(f.channels, kFrames, f.channels + 3 * uint32_t(f.kind));
        // The start block is passed for the other kinds as well, but it is compared just for
        // WavBext.
        EXPECT_TRUE(Export(f.kind, f.name, f.channels, kRate, samples, kStartBlock));
        return samples;
    }

    // Identifies a file as the import does and reads all of its samples.
    bool IdentifyAndRead(const std::string& name, CWaveFileInfo& info, std::vector<int16_t>& samples) const {
        // Probing works on an object of its own, so info stays as the caller made it if the file
        // isn't recognised.
        CWaveFileInfo probed(Vol(), Path(name), WaveKind::Unknown);
        if (!ProbeWaveFile(probed)) return false;
        if (!Import(probed.kind, name, info, samples)) return false;
        // Import leaves the kind as the caller set it, so the answer of the probe is copied over
        // afterwards. Doing it before Import would not be enough for the time reference, which
        // reading may set again.
        info.kind = probed.kind;
        info.timeReference = probed.timeReference;
        return true;
    }
};

TEST_F(InteropTest, SoxReadsOurFiles) {
    REQUIRE_TOOL("sox");
    for (const OurFile& f : kOurFiles) {
        SCOPED_TRACE(f.name);
        const std::vector<int16_t> samples = MakeOurs(f);
        const std::string path = HostPath(f.name);
        EXPECT_EQ(Trim(RunTool({"sox", "--i", "-r", path}).out), std::to_string(kRate));
        EXPECT_EQ(Trim(RunTool({"sox", "--i", "-c", path}).out), std::to_string(f.channels));
        // This counts samples of one channel, so it equals the frames for stereo too.
        EXPECT_EQ(Trim(RunTool({"sox", "--i", "-s", path}).out), std::to_string(kFrames));
        // The options before the last "-" describe the output: 16-bit signed, little-endian,
        // without a header, on standard output. That is the form FromRaw expects.
        const ToolResult raw = RunTool({"sox", path, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "-"});
        ASSERT_EQ(raw.exitCode, 0) << raw.err;
        EXPECT_EQ(FromRaw(raw.out), samples);
    }
}

TEST_F(InteropTest, SndfileReadsOurFiles) {
    REQUIRE_TOOL("sndfile-info");
    REQUIRE_TOOL("sndfile-convert");
    for (const OurFile& f : kOurFiles) {
        SCOPED_TRACE(f.name);
        const std::vector<int16_t> samples = MakeOurs(f);
        const std::string path = HostPath(f.name);
        const ToolResult info = RunTool({"sndfile-info", path});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_EQ(Field(info.out, "Sample Rate"), std::to_string(kRate));
        EXPECT_EQ(Field(info.out, "Frames"), std::to_string(kFrames));
        EXPECT_EQ(Field(info.out, "Channels"), std::to_string(f.channels));
        if (f.kind == WaveKind::WavBext) {
            const ToolResult bext = RunTool({"sndfile-info", "--broadcast", path});
            const std::string ref = Field(bext.out, "Time ref");
            ASSERT_FALSE(ref.empty()) << bext.out;
            // The number is parsed as hexadecimal: 3000 * 16 = 48000 is BB80. The check for an
            // empty string above matters, as stoull throws when it finds no digits.
            EXPECT_EQ(std::stoull(ref, nullptr, 16), uint64_t(kStartBlock) * 16) << ref;
        }
        // The tool writes by host path and Get reads by name from the same folder. The file is
        // replaced in each round.
        const std::string rawPath = HostPath("sndfile.raw");
        const ToolResult conv = RunTool({"sndfile-convert", "-pcm16", "-endian=little", path, rawPath});
        ASSERT_EQ(conv.exitCode, 0) << conv.out << conv.err;
        const Bytes raw = Get("sndfile.raw");
        EXPECT_EQ(FromRaw(std::string(raw.begin(), raw.end())), samples);
    }
}

TEST_F(InteropTest, PythonWaveReadsOurWavFiles) {
    REQUIRE_TOOL("python3");
    // Prints two lines, the format and then the samples as hex text, so that no binary data passes
    // through the output.
    const std::string script =
        "import sys, wave\n"
        "w = wave.open(sys.argv[1], 'rb')\n"
        "print(w.getnchannels(), w.getframerate(), w.getnframes(), w.getsampwidth())\n"
        "print(w.readframes(w.getnframes()).hex())\n";
    for (const OurFile& f : kOurFiles) {
        // Python's wave module reads WAV and not AIFF.
        if (f.kind == WaveKind::Aiff) continue;
        SCOPED_TRACE(f.name);
        const std::vector<int16_t> samples = MakeOurs(f);
        const ToolResult r = RunTool({"python3", "-c", script, HostPath(f.name)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::istringstream out(r.out);
        std::string line, hex;
        std::getline(out, line);
        std::getline(out, hex);
        // The 2 at the end is the sample width in bytes.
        EXPECT_EQ(line,
                  std::to_string(f.channels) + " " + std::to_string(kRate) + " " + std::to_string(kFrames) + " 2");
        std::string expected;
        static const char* digits = "0123456789abcdef";
        // Builds the text that hex() gives: lower case, high digit first, bytes in file order. A
        // sample of 0x8AD0 becomes "d08a".
        for (uint8_t b : ToRaw(samples)) {
            expected += digits[b >> 4];
            expected += digits[b & 15];
        }
        EXPECT_EQ(hex, expected);
    }
}

TEST_F(InteropTest, WeReadSoxFiles) {
    REQUIRE_TOOL("sox");
    for (uint16_t channels : {1, 2}) {
        const std::vector<int16_t> samples = TestSignal(channels, 1000, 7 + channels);
        // Raw data has no header, so rate, encoding, width and channels must all be given to sox
        // on the command line.
        Put("in.raw", ToRaw(samples));
        struct Made {
            const char* name;
            std::vector<std::string> extra;
            WaveKind kind;
        };
        // A comment puts a COMT chunk before COMM in sox's AIFF.
        const std::vector<Made> made = {{"sox.wav", {}, WaveKind::Wav},
                                        {"sox.aiff", {}, WaveKind::Aiff},
                                        {"sox-comment.aiff", {"--comment", "take one"}, WaveKind::Aiff}};
        // The extra arguments go in after the input file and before the output file, since sox
        // applies an option to the file that follows it. The output name has to come last.
        for (const Made& m : made) {
            SCOPED_TRACE(std::string(m.name) + " " + std::to_string(channels));
            // clang-format off
            std::vector<std::string> argv = {"sox", "-t", "raw", "-r", "32000", "-e", "signed-integer", "-b", "16",
                                             "-c", std::to_string(channels), "-L", HostPath("in.raw")};
            // clang-format on
            argv.insert(argv.end(), m.extra.begin(), m.extra.end());
            argv.push_back(HostPath(m.name));
            const ToolResult r = RunTool(argv);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            CWaveFileInfo info = Info(m.name, WaveKind::Unknown);
            std::vector<int16_t> back;
            ASSERT_TRUE(IdentifyAndRead(m.name, info, back));
            EXPECT_EQ(info.kind, m.kind);
            // The file must carry what sox was told, and 32000 differs from the rate of our own
            // files.
            EXPECT_EQ(info.channels, channels);
            EXPECT_EQ(info.sampleRate, 32000u);
            EXPECT_EQ(info.frameCount, 1000u);
            EXPECT_EQ(back, samples);
        }
    }
}

TEST_F(InteropTest, WeReadSndfileFilesWithExtraChunks) {
    REQUIRE_TOOL("sndfile-convert");
    REQUIRE_TOOL("sndfile-metadata-set");
    for (uint16_t channels : {1, 2}) {
        // An odd number of frames, so a reader that rounds to even counts would be caught.
        const std::vector<int16_t> samples = TestSignal(channels, 777, 11 + channels);
        Put("plain.wav", MakeWav({.channels = channels, .sampleRate = 48000, .samples = samples}));
        // The comment rides along into the converted files: a LIST chunk
        // before "data", an odd-sized ANNO chunk before "SSND".
        const ToolResult meta =
            RunTool({"sndfile-metadata-set", "--str-comment", "odd", HostPath("plain.wav"), HostPath("meta.wav")});
        ASSERT_EQ(meta.exitCode, 0) << meta.out << meta.err;
        for (const auto& [name, kind] :
             std::vector<std::pair<std::string, WaveKind>>{{"sf.wav", WaveKind::Wav}, {"sf.aif", WaveKind::Aiff}}) {
            SCOPED_TRACE(name + " " + std::to_string(channels));
            const ToolResult r = RunTool({"sndfile-convert", "-pcm16", HostPath("meta.wav"), HostPath(name)});
            ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
            const Bytes file = Get(name);
            const std::string text(file.begin(), file.end());
            // Makes sure the tool really put the extra chunk in front of the samples; otherwise
            // the import below would prove nothing. A missing chunk gives npos, which is not less
            // than any position, so it fails here too.
            EXPECT_LT(text.find(kind == WaveKind::Wav ? "LIST" : "ANNO"),
                      text.find(kind == WaveKind::Wav ? "data" : "SSND"));
            CWaveFileInfo info = Info(name, WaveKind::Unknown);
            std::vector<int16_t> back;
            ASSERT_TRUE(IdentifyAndRead(name, info, back));
            EXPECT_EQ(info.kind, kind);
            EXPECT_EQ(info.channels, channels);
            EXPECT_EQ(info.sampleRate, 48000u);
            EXPECT_EQ(info.frameCount, 777u);
            EXPECT_EQ(back, samples);
        }
    }
}

TEST_F(InteropTest, OtherFormatsFromTheToolsAreRefusedCleanly) {
    REQUIRE_TOOL("sox");
    REQUIRE_TOOL("sndfile-convert");
    Put("src.wav", MakeWav({.channels = 2, .samples = TestSignal(2, 300)}));
    const std::string src = HostPath("src.wav");
    // These are valid files in forms we don't take: a compressed-type container, 8-bit, 24-bit and
    // float samples. The wavex one does hold 16-bit samples, so there the format header is the
    // reason.
    const std::vector<std::pair<std::string, std::vector<std::string>>> made = {
        {"aifc.aifc", {"sox", src, HostPath("aifc.aifc")}},
        {"sox24.wav", {"sox", src, "-b", "24", HostPath("sox24.wav")}},
        {"sox8.wav", {"sox", src, "-b", "8", HostPath("sox8.wav")}},
        {"sf24.wav", {"sndfile-convert", "-pcm24", src, HostPath("sf24.wav")}},
        {"sf24.aif", {"sndfile-convert", "-pcm24", src, HostPath("sf24.aif")}},
        {"sf8.aif", {"sndfile-convert", "-pcms8", src, HostPath("sf8.aif")}},
        {"sfx.wavex", {"sndfile-convert", "-pcm16", src, HostPath("sfx.wavex")}},
        {"float.wav", {"sndfile-convert", "-float32", src, HostPath("float.wav")}},
    };
    for (const auto& [name, argv] : made) {
        SCOPED_TRACE(name);
        const ToolResult r = RunTool(argv);
        // A tool that fails would leave no file, and the refusal below would then pass for the
        // wrong reason.
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        // A new core for each file, so lastError and wave can't be left over from the one before.
        QVLib::QV::CConverterCore core;
        EXPECT_FALSE(core.OpenWaveFile(Vol(), Path(name)));
        EXPECT_EQ(core.lastError, QVLib::QV::kErrReadWaveFile);
        EXPECT_EQ(core.wave, nullptr);
    }
    // Counted after the loop, when the cores are gone: a refused file that was left open would
    // still show here.
    EXPECT_EQ(FM::OpenForkCount(), 0);
}

}  // namespace
