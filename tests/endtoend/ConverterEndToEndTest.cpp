// The built program as a person uses it: on a card on a real FAT file
// system (mkfs.vfat, fusefat), under a real X server (Xvfb), driven from
// outside with xdotool's mouse and keyboard. It exports a linked pair and
// a mono track through the save dialog, checks the files with sox, imports
// a WAV file into a free virtual track through the open dialog, exports
// that track again to see the song holds the new take, and quits; the card
// is then sound (fsck.vfat) and consistent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "card/CardFormat.h"
#include "card/ConverterCore.h"
#include "support/BackgroundProcess.h"
#include "support/ExportSong.h"
#include "support/FatMount.h"
#include "support/ImportCard.h"
#include "support/RunTool.h"
#include "support/TakeDataImage.h"
#include "support/WaveFileWriter.h"
#include "support/XServer.h"

using namespace QVTest;

namespace {

constexpr uint8_t Slot(int track, int vtrack) { return uint8_t(track * 8 + vtrack); }

// Where the main window's controls stand, from its window resource: the
// track matrix in 'Tgrp' at (12, 106), the buttons at the right.
struct Place {
    int x, y;
};
Place TrackButton(int track, int vtrack) { return {12 + 15 + 44 * track + 18, 106 + 42 + 28 * vtrack + 12}; }
Place LinkButton(int pair) { return {12 + 15 + 88 * pair + 40, 106 + 314 + 13}; }
constexpr Place kExportButton{424 + 55, 148 + 15};
constexpr Place kImportButton{424 + 55, 186 + 15};
constexpr Place kConvertButton{424 + 55, 300 + 14};

// xdotool on the test's display, each call bounded in time.
class Desktop {
public:
    ToolResult Xdo(std::vector<std::string> args, int seconds = 20) const {
        args.insert(args.begin(), {"timeout", std::to_string(seconds), "xdotool"});
        return RunTool(args);
    }
    // The visible window whose name matches, waited for; empty when none came.
    std::string WaitWindow(const std::string& name, int seconds = 30) const {
        const ToolResult found = Xdo({"search", "--sync", "--onlyvisible", "--name", name}, seconds);
        return found.exitCode == 0 ? found.out.substr(0, found.out.find('\n')) : std::string();
    }
    // What the display shows now, under the build folder for a person.
    void Shot(const std::string& name) const {
        const std::string folder = std::string(QV_TEST_TMP) + "/screenshots";
        std::filesystem::create_directories(folder);
        // The program draws what it was told before the picture is taken.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        RunTool({QV_XSHOT_EXE, folder + "/endtoend-" + name + ".png"});
    }
    // Return in a dialog until it goes: the name field's completion list,
    // which comes up when the folder has been read, may take the first.
    bool Accept(const std::string& name) const {
        for (int attempt = 0; attempt < 5; ++attempt) {
            Keys({"Return"});
            for (int wait = 0; wait < 20; ++wait) {
                if (!Shown(name)) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        return false;
    }
    bool Shown(const std::string& name) const { return Xdo({"search", "--onlyvisible", "--name", name}).exitCode == 0; }
    void Click(const std::string& window, Place at) const {
        Xdo({"mousemove", "--window", window, std::to_string(at.x), std::to_string(at.y)});
        Xdo({"click", "1"});
        // The program takes the click before the next.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    void Focus(const std::string& window) const {
        Xdo({"mousemove", "--window", window, "40", "40"});
        Xdo({"windowfocus", "--sync", window}, 5);
    }
    void Type(const std::string& text) const { Xdo({"type", "--delay", "15", text}, 60); }
    void Keys(const std::vector<std::string>& keys) const {
        std::vector<std::string> args = {"key", "--delay", "80"};
        args.insert(args.end(), keys.begin(), keys.end());
        Xdo(args);
    }
};

// Waits until a condition holds, up to a limit; whether it came.
template <typename F>
bool WaitFor(F condition, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

// A wave file's samples as sox reads them: 16-bit little-endian words.
std::vector<int16_t> SoxSamples(const std::string& path) {
    const ToolResult raw = RunTool({"sox", path, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", "-"});
    std::vector<int16_t> samples(raw.out.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(uint8_t(raw.out[2 * i]) | (uint8_t(raw.out[2 * i + 1]) << 8));
    return samples;
}

std::string Soxi(const std::string& option, const std::string& path) {
    const ToolResult info = RunTool({"soxi", option, path});
    return info.out.substr(0, info.out.find('\n'));
}

}  // namespace

class ConverterEndToEndTest : public testing::Test {
protected:
    void SetUp() override { FM::ResetTestSeams(); }
    void TearDown() override { FM::ResetTestSeams(); }

    // After Convert: the job's dialog has come and gone and the files are there.
    void WaitForJob(const std::vector<std::string>& files) {
        const bool done = WaitFor([&] {
            for (const std::string& f : files)
                if (!std::filesystem::exists(f)) return false;
            return !desktop.Shown("exporting|Importing|^Converting$");
        });
        ASSERT_TRUE(done) << "the job did not end; the converter said: " << converter->ErrorOutput();
    }

    Desktop desktop;
    std::unique_ptr<BackgroundProcess> converter;
};

TEST_F(ConverterEndToEndTest, ExportAndImportFromTheWindowOnAFatCard) {
    TestVolume::Options onFat;
    onFat.fat = true;
    TestVolume card(onFat);
    QV_REQUIRE_FAT(card.FatProblem());
    XServer x;
    QV_REQUIRE_ENVIRONMENT(x.Problem());
    ASSERT_TRUE(HaveTool("sox") && HaveTool("soxi")) << "sox is not installed";
    setenv("DISPLAY", x.Display().c_str(), 1);

    // A 16-bit 48 kHz song: a pair of tracks 1 and 2 on virtual track 1,
    // and track 3 on virtual track 5, each a take long enough to play.
    SongSpec song;
    TakeDataImage data(16, 16384);
    const uint16_t left = data.AddTake(TakeSignal(3200, 1));
    const uint16_t right = data.AddTake(TakeSignal(3200, 2));
    const uint16_t mono = data.AddTake(TakeSignal(3200, 3));
    song.takes = {{.slot = Slot(0, 0), .position = 0, .length = 3200, .take = left},
                  {.slot = Slot(1, 0), .position = 0, .length = 3200, .take = right},
                  {.slot = Slot(2, 4), .position = 100, .length = 3200, .take = mono}};
    WriteSong(card, song, data);
    TempFolder out;
    TempFolder source;
    WavSpec wav;
    wav.samples = TestSignal(1, 3100 * 16, 7);
    source.WriteFile("in.wav", MakeWav(wav));

    TempFolder logs;
    BackgroundProcess::Options run;
    // The X keyboard library hands strndup a name that does not end
    // within the length it gives; the sanitizer's strndup would stop the
    // program there, in code that is not ours.
    run.env = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", x.Display()}, {"ASAN_OPTIONS", "intercept_strndup=0"}};
    run.outputPath = logs.HostPath("converter.log");
    converter =
        std::make_unique<BackgroundProcess>(std::vector<std::string>{QV_CONVERTER_EXE, card.Folder().Path()}, run);
    ASSERT_TRUE(converter->Started());
    const std::string window = desktop.WaitWindow("^QV Converter$");
    ASSERT_FALSE(window.empty()) << "no main window; the converter said: " << converter->ErrorOutput();
    desktop.Shot("1-main-window");

    // Export: pair 0 linked and its row selected, and track 3's take; WAV
    // chosen in the save dialog with the keyboard.
    desktop.Click(window, LinkButton(0));
    desktop.Click(window, TrackButton(0, 0));
    desktop.Click(window, TrackButton(2, 4));
    desktop.Click(window, kConvertButton);
    std::string dialog = desktop.WaitWindow("^Export Tracks$");
    ASSERT_FALSE(dialog.empty()) << "no save dialog; the converter said: " << converter->ErrorOutput();
    desktop.Focus(dialog);
    // The format first, from the name field to the popup and back.
    desktop.Keys({"Tab", "Down", "shift+Tab", "ctrl+a"});
    desktop.Type(out.HostPath("Take"));
    desktop.Shot("2-save-dialog");
    ASSERT_TRUE(desktop.Accept("^Export Tracks$"));
    const std::string pair = out.HostPath("Take_0102_01.wav");
    const std::string track = out.HostPath("Take_03_05.wav");
    WaitForJob({pair, track});

    EXPECT_EQ(Soxi("-r", pair), "48000");
    EXPECT_EQ(Soxi("-c", pair), "2");
    EXPECT_EQ(Soxi("-s", pair), std::to_string(3200 * 16));
    EXPECT_EQ(Soxi("-r", track), "48000");
    EXPECT_EQ(Soxi("-c", track), "1");
    EXPECT_EQ(Soxi("-s", track), std::to_string(3300 * 16));
    EXPECT_EQ(SoxSamples(track), ExpectedTrack(song, data, Slot(2, 4), {0, 3300})) << "the take's samples";

    desktop.Shot("3-exported");

    // Import into the free virtual track 7 of track 6.
    desktop.Click(window, kImportButton);
    desktop.Click(window, TrackButton(5, 6));
    desktop.Click(window, kConvertButton);
    dialog = desktop.WaitWindow("^Import a WAV or AIFF File$");
    ASSERT_FALSE(dialog.empty()) << "no open dialog; the converter said: " << converter->ErrorOutput();
    desktop.Focus(dialog);
    desktop.Type(source.HostPath("in.wav"));
    desktop.Shot("4-open-dialog");
    const std::string events = SongFolderRel(1) + "/TAKE_EVT.QV0";
    const Bytes eventsBefore = card.Folder().ReadFile(events);
    ASSERT_TRUE(desktop.Accept("^Import a WAV or AIFF File$"));
    // The song's table changes at the end of the import; the window takes
    // clicks again once its dialogs are gone.
    ASSERT_TRUE(WaitFor([&] {
        return card.Folder().ReadFile(events) != eventsBefore &&
               !desktop.Shown("^Import a WAV or AIFF File$|Importing|^Converting$");
    })) << "the import did not end; the converter said: "
        << converter->ErrorOutput();

    // The song shows the new take: in export mode its button can be
    // selected, and it exports (as AIFF, the dialog's first format) with
    // the imported samples between the fades at its ends.
    desktop.Shot("5-imported");
    desktop.Click(window, kExportButton);
    desktop.Click(window, TrackButton(5, 6));
    desktop.Click(window, kConvertButton);
    dialog = desktop.WaitWindow("^Export Tracks$");
    ASSERT_FALSE(dialog.empty()) << "no save dialog: the track holds no take";
    desktop.Focus(dialog);
    desktop.Keys({"ctrl+a"});
    desktop.Type(out.HostPath("Back"));
    ASSERT_TRUE(desktop.Accept("^Export Tracks$"));
    const std::string back = out.HostPath("Back_06_07.aif");
    WaitForJob({back});
    EXPECT_EQ(Soxi("-c", back), "1");
    EXPECT_EQ(Soxi("-s", back), std::to_string(3100 * 16));
    const std::vector<int16_t> exported = SoxSamples(back);
    ASSERT_EQ(exported.size(), wav.samples.size());
    constexpr size_t kFade = 18 * 16;  // at 48 kHz
    for (size_t i = kFade; i < exported.size() - kFade; ++i) ASSERT_EQ(exported[i], wav.samples[i]) << "sample " << i;

    // Escape quits.
    desktop.Focus(window);
    desktop.Keys({"Escape"});
    EXPECT_EQ(converter->Wait(std::chrono::seconds(20)), 0) << converter->ErrorOutput();

    // The card: a sound file system, and a song whose takes lie in its data.
    EXPECT_EQ(card.CheckFat(), "");
    QVLib::QV::CConverterCore core;
    core.volume = card.Ref();
    core.folder = kCardFolder;
    OpenSong(core, 1);
    ASSERT_TRUE(core.song);
    EXPECT_TRUE(core.song->IsTrackUsed(Slot(5, 6)));
    const auto takeData = card.Folder().ReadFile(SongFolderRel(1) + "/TAKE_DAT.QV0");
    EXPECT_EQ(TakesOutsideTakeData(*core.song, takeData.size()), "");
}
