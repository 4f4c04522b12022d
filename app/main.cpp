// The converter's program entry: the command line, the display, then the
// application.
#include <unistd.h>
#include <QApplication>
#include <QByteArray>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/ConverterMain.h"

namespace {

void PrintHelp() {
    std::printf("Usage: %s [FOLDER]...\n", kProgramName);
    std::printf("Moves audio between a QV series recorder's memory card and WAV or AIFF files.\n");
    std::printf(
        "Each FOLDER (a card copied to disk, or mounted elsewhere) is listed as a volume before the mounted ones; the "
        "first is the card opened at start-up.\n");
}

bool HasDisplay(int argc, char** argv) {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name)) return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0) return true;
    return false;
}

// While Qt opens its window system, its messages are held back: when it
// cannot, the first message of its platform layer says why, in the
// program's one line; when it can, they are of no use to a person and are
// dropped.
std::vector<std::pair<QByteArray, QString>> gHeldMessages;  // category, text

void HoldStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        gHeldMessages.emplace_back(QByteArray(context.category ? context.category : ""), message);
        return;
    }
    QString reason = message.section('\n', 0, 0);
    for (const auto& [category, text] : gHeldMessages) {
        if (category.startsWith("qt.qpa.")) {
            reason = text;
            break;
        }
    }
    std::fprintf(stderr, "%s: cannot open a window: %s\n", kProgramName, qPrintable(reason));
    std::fflush(stderr);
    _exit(kExitCannotStart);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintHelp();
            return kExitOK;
        }
    }
    if (!HasDisplay(argc, argv)) {
        std::fprintf(stderr, "%s: cannot open a window: no display (DISPLAY is not set)\n", kProgramName);
        return kExitCannotStart;
    }
    qInstallMessageHandler(HoldStartupMessage);
    QApplication qt(argc, argv);
    qInstallMessageHandler(nullptr);
    gHeldMessages.clear();

    // Qt has taken its own options out of argv; the rest are folders.
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "%s: unknown option %s (see --help)\n", kProgramName, argv[i]);
            return kExitBadArguments;
        }
        folders.emplace_back(argv[i]);
    }
    return RunConverter(folders, std::cerr);
}
