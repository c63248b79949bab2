// Writes the fuzzer's seed corpus into the folder given as the one argument.
#include "seed_images.h"

#include "test_support.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <exception>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Drawing text needs the toolkit's fonts, not a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int toolkit_argc = 1;
    QGuiApplication toolkit(toolkit_argc, argv);
    try {
        const QDir folder(QString::fromLocal8Bit(argv[1]));
        if (!folder.mkpath(QStringLiteral(".")))
            throw std::runtime_error("cannot make the corpus folder");
        const std::vector<SeedImage> seeds = seed_images();
        for (const SeedImage& seed : seeds)
            write_file(folder.filePath(seed.name), seed.bytes);
        std::printf("%zu seed images in %s\n", seeds.size(), argv[1]);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
