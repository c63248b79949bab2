// How appending to the result area scales: the cost of the 10th and of the
// 1000th append of a 2 KB text, on a real Application in a shown window on
// Qt's offscreen platform, through the same function that the run appends with.
//
// Usage: bench_append [TRIALS]
// Prints "append10 SECONDS" and "append1000 SECONDS": for each trial (a fresh
// window each time) the median of the appends around the 10th (6th to 15th)
// and around the 1000th (996th to 1005th), then the median over the trials.
#include "app/application.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// About 2 KB of text in lines of an OCR'd page, different on every append.
QString page_text(int index)
{
    QString text;
    int line = 0;
    while (text.size() < 2048 - 80) {
        text += QStringLiteral("Line %1 of text %2: the quick brown fox jumps over the lazy dog.\n").arg(line++).arg(index);
    }
    text.chop(1);
    return text;
}

}  // namespace

int main(int argc, char* argv[])
{
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    int toolkit_argc = 1;
    QApplication toolkit(toolkit_argc, argv);

    std::vector<QString> texts;
    for (int i = 0; i < 1005; ++i)
        texts.push_back(page_text(i));

    std::vector<double> tenth;
    std::vector<double> thousandth;
    for (int trial = 0; trial < trials; ++trial) {
        QWidget root;
        Application app(&root);
        root.show();
        QApplication::processEvents();
        std::vector<double> costs;
        for (const QString& text : texts) {
            const auto start = std::chrono::steady_clock::now();
            append_to_result_area(app.tx, text);
            costs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        tenth.push_back(median(std::vector<double>(costs.begin() + 5, costs.begin() + 15)));
        thousandth.push_back(median(std::vector<double>(costs.begin() + 995, costs.begin() + 1005)));
    }
    std::printf("append10 %.9f\nappend1000 %.9f\n", median(tenth), median(thousandth));
    return 0;
}
