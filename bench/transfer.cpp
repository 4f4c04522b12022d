// Export and import as a user feels them: each transfer runs as a process of
// its own (this program, started with --job), timed from its start to its
// end, beside its peers on the same files and the same disk in the same run:
// - export: 8 virtual tracks of a 48 kHz song, one WAV file each, against a
//   cp of the output files (which copies inside the kernel where it can), a
//   copy of them through user space (this process, 1 MiB reads and writes)
//   and sox writing the same files (from an IMA ADPCM copy of each track for
//   the compressed modes, so that sox decodes);
// - import: a stereo WAV into two virtual tracks, against dd conv=fsync of
//   the wave file (the import forces its take data to the card) and sox
//   requantising it to 8 bits.
// Each figure is the median of paired runs; the ratios are job / peer. The
// job's peak resident memory and its seconds per minute of audio show that
// the cost stays flat with the song's length. Each process's CPU time (user
// and system, the in-process copy's thread alone) stands beside its wall
// time: where the two part, a run waited (the disk, a hand-over between
// threads) rather than computed.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/main/BenchEnvironment.h"
#include "card/ConverterCore.h"
#include "card/IProgressUI.h"
#include "platform/filemanager/FileManager.h"
#include "support/CardWriter.h"
#include "support/ExportSong.h"
#include "support/FileCopy.h"
#include "support/ImportCard.h"
#include "support/MusicSignal.h"
#include "support/TakeDataImage.h"
#include "support/TempFolder.h"
#include "support/TestVolume.h"
#include "support/WaveFileWriter.h"
#include "wavefile/WaveFileInfo.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFramesPerMinute = 60 * kRate;

// ------------------------------------------------------------ the jobs

// What the progress dialog costs the core at the least: a virtual call per
// block.
class CountingProgress : public QVLib::QV::IProgressUI {
public:
    void Begin(const QVLib::QV::BlockRange&) override {}
    bool Update(uint32_t) override {
        ++updates;
        return true;
    }
    void SetTitle(const std::string&) override {}
    uint64_t updates = 0;
};

bool OpenCardSong(QVLib::QV::CConverterCore& core, const std::string& cardFolder) {
    core.volume = FM::DeclareVolume(cardFolder);
    core.folder = QVTest::kCardFolder;
    return core.volume != 0 && core.OpenCard() && core.OpenSong(1);
}

// export CARD DEST SLOT...: each slot into DEST/track<slot>.wav.
int ExportJob(const std::vector<std::string>& args) {
    if (args.size() < 3) return 2;
    QVLib::QV::CConverterCore core;
    if (!OpenCardSong(core, args[0])) return 3;
    const FM::VolumeRef dest = FM::DeclareVolume(args[1]);
    FM::VolumeInfo info;
    if (dest == 0 || FM::GetVolumeInfo(dest, info) != FM::noErr) return 4;
    CountingProgress progress;
    for (size_t i = 2; i < args.size(); ++i) {
        const uint8_t slot = uint8_t(std::stoi(args[i]));
        core.selection = {slot};
        core.segments.clear();
        core.partnerSegments.clear();
        core.PlanExportSegments(slot, slot, false, QVLib::QV::WaveKind::Wav);
        for (const auto& segment : core.segments) {
            core.SetSegment(*segment);
            core.wave = std::make_unique<QVLib::QV::CWaveFileInfo>(
                dest, info.name + ":track" + std::to_string(slot) + ".wav", QVLib::QV::WaveKind::Wav);
            core.wave->startBlock = segment->first;
            core.progress = &progress;
            if (!core.ExportSegment(slot, slot, false)) return 10 + core.lastError;
        }
    }
    return 0;
}

// import CARD WAVE SLOT...: the wave file (a host path) into the slots.
int ImportJob(const std::vector<std::string>& args) {
    if (args.size() < 3) return 2;
    QVLib::QV::CConverterCore core;
    if (!OpenCardSong(core, args[0])) return 3;
    const fs::path wave(args[1]);
    FM::VolumeRef source = FM::DeclareVolume(wave.parent_path().string());
    std::string fullPath;
    if (source == 0 || FM::HostPathToFullPath(wave.string(), source, fullPath) != FM::noErr) return 4;
    if (!core.OpenWaveFile(source, fullPath)) return 5;
    core.SetWholeWaveSegment();
    for (size_t i = 2; i < args.size(); ++i) core.selection.push_back(uint8_t(std::stoi(args[i])));
    CountingProgress progress;
    core.progress = &progress;
    if (!core.ImportWave() || core.lastError != 0) return 10 + core.lastError;
    return 0;
}

// ------------------------------------------------------------ running them

struct Run {
    bool ok = false;
    double seconds = 0;
    double peakMB = 0;      // the process's peak resident memory
    double cpuSeconds = 0;  // user and system time
};

// The job's peak resident memory, on its standard output as it ends: the
// rusage of a spawned child also counts the parent's memory, which the
// child shared until it started the program.
void PrintPeakMemory() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) std::fputs(line, stdout);
    std::fclose(status);
}

double ReadPeakMB(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    long kb = 0;
    const bool read = std::fscanf(f, "VmHWM: %ld", &kb) == 1;
    std::fclose(f);
    return read ? double(kb) / 1024.0 : 0;
}

// Runs a program (never through a shell) with its output dropped, or its
// standard output into a file.
Run Spawn(const std::vector<std::string>& argv, const std::string& outputFile = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputFile.empty())
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Run run;
    pid_t pid = -1;
    const auto start = Clock::now();
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!outputFile.empty()) run.peakMB = ReadPeakMB(outputFile);
    return run;
}

// A job, with its peak memory.
Run SpawnJob(const std::vector<std::string>& argv) {
    static const QVTest::TempFolder folder;
    return Spawn(argv, folder.HostPath("job-output"));
}

Run Sum(const std::vector<Run>& runs) {
    Run all;
    all.ok = !runs.empty();
    for (const Run& r : runs) {
        all.ok = all.ok && r.ok;
        all.seconds += r.seconds;
        all.cpuSeconds += r.cpuSeconds;
        all.peakMB = std::max(all.peakMB, r.peakMB);
    }
    return all;
}

std::string Self() { return fs::read_symlink("/proc/self/exe").string(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Paired runs: the job and its peers one after the other, repeated.
class Pairing {
public:
    explicit Pairing(std::vector<std::string> peers)
        : mPeers(std::move(peers)), mPeer(mPeers.size()), mPeerCpu(mPeers.size()), mRatio(mPeers.size()) {}

    void Add(const Run& job, const std::vector<Run>& peers) {
        mJob.push_back(job.seconds);
        mJobCpu.push_back(job.cpuSeconds);
        for (size_t i = 0; i < peers.size(); ++i) {
            mPeer[i].push_back(peers[i].seconds);
            mPeerCpu[i].push_back(peers[i].cpuSeconds);
            mRatio[i].push_back(job.seconds / peers[i].seconds);
        }
        mPeakMB = std::max(mPeakMB, job.peakMB);
    }

    void Report(benchmark::State& state, double minutes, double mbytes) const {
        state.SetIterationTime(Median(mJob));
        state.counters["job_s"] = Median(mJob);
        state.counters["job_cpu_s"] = Median(mJobCpu);
        for (size_t i = 0; i < mPeers.size(); ++i) {
            state.counters[mPeers[i] + "_s"] = Median(mPeer[i]);
            state.counters[mPeers[i] + "_cpu_s"] = Median(mPeerCpu[i]);
            state.counters["job/" + mPeers[i]] = Median(mRatio[i]);
        }
        state.counters["job_MB/s"] = mbytes / Median(mJob);
        state.counters["s/min"] = Median(mJob) / minutes;
        state.counters["peak_MB"] = mPeakMB;
    }

private:
    std::vector<std::string> mPeers;
    std::vector<double> mJob, mJobCpu;
    std::vector<std::vector<double>> mPeer, mPeerCpu, mRatio;
    double mPeakMB = 0;
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A copy in this process, from user space: reads and writes of 1 MiB.
Run CopyFiles(const std::vector<std::string>& from, const std::string& folder) {
    Run run;
    const auto start = Clock::now();
    const double cpuStart = ThreadCpuSeconds();
    for (const std::string& f : from) QVTest::CopyFile(f, folder + "/" + fs::path(f).filename().string());
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpuSeconds = ThreadCpuSeconds() - cpuStart;
    run.ok = true;
    return run;
}

int Repeats(int minutes) { return minutes <= 4 ? 7 : minutes <= 10 ? 5 : 3; }

// ------------------------------------------------------------ export

// Args: recording-mode code, minutes, virtual tracks.
void BM_Export(benchmark::State& state) {
    const uint8_t modeCode = uint8_t(state.range(0));
    const int minutes = int(state.range(1));
    const int tracks = int(state.range(2));
    const uint32_t blocks = uint32_t(minutes) * kFramesPerMinute / 16;

    QVTest::TestVolume card;
    QVTest::TempFolder out, copies, soxIn, soxOut;
    {
        QVTest::TakeDataImage data(QVTest::BitsOfMode(modeCode), 16384);
        QVTest::SongSpec spec;
        spec.modeCode = modeCode;
        for (int v = 0; v < tracks; ++v) {
            const uint16_t take = data.AddTake(QVTest::MusicSignal(1, blocks * 16, uint32_t(v + 1)));
            spec.takes.push_back({.slot = uint8_t(v), .position = 0, .length = blocks, .take = take});
        }
        QVTest::WriteSong(card, spec, data);
    }
    std::vector<std::string> job = {Self(), "--job", "export", card.Folder().Path(), out.Path()};
    std::vector<std::string> outputs;
    for (int v = 0; v < tracks; ++v) {
        job.push_back(std::to_string(v));
        outputs.push_back(out.HostPath("track" + std::to_string(v) + ".wav"));
    }
    std::vector<std::string> cp = {"cp"};
    cp.insert(cp.end(), outputs.begin(), outputs.end());
    cp.push_back(copies.Path());

    auto clear = [&] {
        for (const std::string& f : outputs) fs::remove(f);
        for (const auto* folder : {&copies, &soxOut})
            for (const auto& e : fs::directory_iterator(folder->Path())) fs::remove(e.path());
    };
    // sox's input: the exported files, or IMA ADPCM copies of them.
    const bool compressed = modeCode != 0;
    if (!Spawn(job).ok) {
        state.SkipWithError("export failed");
        return;
    }
    std::vector<std::vector<std::string>> sox;
    for (int v = 0; v < tracks; ++v) {
        const std::string name = "track" + std::to_string(v) + ".wav";
        std::string input = outputs[size_t(v)];
        if (compressed) {
            input = soxIn.HostPath(name);
            if (!Spawn({"sox", outputs[size_t(v)], "-e", "ima-adpcm", input}).ok) {
                state.SkipWithError("sox failed");
                return;
            }
        }
        sox.push_back({"sox", input, "-b", "16", "-e", "signed-integer", soxOut.HostPath(name)});
    }

    Pairing pairing({"cp", "copy", "sox"});
    for (auto _ : state) {
        for (int r = 0; r < Repeats(minutes); ++r) {
            clear();
            const Run j = SpawnJob(job);
            const Run c = Spawn(cp);
            for (const auto& e : fs::directory_iterator(copies.Path())) fs::remove(e.path());
            const Run u = CopyFiles(outputs, copies.Path());
            std::vector<Run> soxRuns;
            for (const auto& s : sox) soxRuns.push_back(Spawn(s));
            const Run s = Sum(soxRuns);
            if (!j.ok || !c.ok || !s.ok) {
                state.SkipWithError("a run failed");
                return;
            }
            pairing.Add(j, {c, u, s});
        }
    }
    double bytes = 0;
    for (const std::string& f : outputs) bytes += double(fs::file_size(f));
    pairing.Report(state, minutes, bytes / 1e6);
    clear();
}

// ------------------------------------------------------------ import

// Args: recording-mode code, minutes. A stereo file into two virtual tracks.
void BM_Import(benchmark::State& state) {
    const uint8_t modeCode = uint8_t(state.range(0));
    const int minutes = int(state.range(1));
    QVTest::ImportSongSpec spec;
    spec.modeCode = modeCode;
    spec.takeData.reset();
    QVTest::ImportCard card(spec);
    {
        QVTest::WavSpec wav;
        wav.channels = 2;
        wav.samples = QVTest::MusicSignal(2, uint32_t(minutes) * kFramesPerMinute);
        card.AddSource("in.wav", QVTest::MakeWav(wav));
    }
    const QVTest::SongFiles before = card.ReadSongFiles();
    const std::string source = card.SourceHostPath("in.wav");
    const std::string copy = card.SourceHostPath("copy.wav");
    const std::string soxOut = card.SourceHostPath("sox.wav");
    const std::vector<std::string> job = {Self(), "--job", "import", card.Card().Folder().Path(), source, "0", "8"};
    const std::vector<std::string> dd = {"dd", "if=" + source, "of=" + copy, "bs=1M", "conv=fsync"};
    // sox's ADPCM encoder searches, and takes some 15 times as long as the
    // import: sox's peer is a plain requantisation to 8 bits.
    const std::vector<std::string> sox = {"sox", "-D", source, "-b", "8", "-e", "unsigned-integer", soxOut};

    Pairing pairing({"dd_fsync", "sox"});
    for (auto _ : state) {
        for (int r = 0; r < Repeats(minutes); ++r) {
            card.WriteSongFiles(before);
            fs::remove(copy);
            fs::remove(soxOut);
            const Run j = SpawnJob(job);
            const Run d = Spawn(dd);
            const Run s = Spawn(sox);
            if (!j.ok || !d.ok || !s.ok) {
                state.SkipWithError("a run failed");
                return;
            }
            pairing.Add(j, {d, s});
        }
    }
    pairing.Report(state, minutes, double(fs::file_size(source)) / 1e6);
    fs::remove(copy);
    fs::remove(soxOut);
}

void ExportArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"mode", "minutes", "tracks"});
    for (int mode = 0; mode <= 4; ++mode) b->Args({mode, 10, 8});
    // The cost of a minute, and the memory, from 1 to 16 minutes.
    for (int minutes : {1, 4, 16}) b->Args({1, minutes, 1});
}

void ImportArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"mode", "minutes"});
    for (int mode : {1, 0, 4}) b->Args({mode, 10});
    for (int minutes : {1, 4, 16}) b->Args({1, minutes});
}

BENCHMARK(BM_Export)->Apply(ExportArgs)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Apply(ImportArgs)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The jobs inherit the folders: an import's redo record stays in the
    // build folder too.
    QVBench::KeepFilesInBuildFolder();
    if (argc >= 3 && std::strcmp(argv[1], "--job") == 0) {
        const std::vector<std::string> args(argv + 3, argv + argc);
        int result = 2;
        if (std::strcmp(argv[2], "export") == 0) result = ExportJob(args);
        if (std::strcmp(argv[2], "import") == 0) result = ImportJob(args);
        PrintPeakMemory();
        return result;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
