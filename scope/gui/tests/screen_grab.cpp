// Saves the whole X screen as a PNG: scope-screen-grab FILE.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2 || QString(argv[1]) == "--help") {
        std::printf("usage: scope-screen-grab FILE.png\nSaves the screen of $DISPLAY.\n");
        return argc == 2 ? 0 : 1;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return 1;
    return screen->grabWindow(0).save(argv[1]) ? 0 : 1;
}
