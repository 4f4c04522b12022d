// Saves what an X display shows as a PNG file, for a person to look at
// what the end-to-end test saw: qv-xshot OUTPUT.png (DISPLAY names the
// display). Exits 1 when the display or the file cannot be had.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

// The X keyboard library hands strndup a name that does not end within the
// length it gives: a sanitized build must not stop there, in code not ours.
extern "C" const char* __asan_default_options() { return "intercept_strndup=0:detect_leaks=0"; }

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv-xshot OUTPUT.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]))) return 1;
    return 0;
}
