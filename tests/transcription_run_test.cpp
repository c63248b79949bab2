#include "app/application.h"
#include "test_support.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>

namespace {

struct RunOutput {
    QStringList stdout_lines;  // without the final empty piece after the last line end
    QString stderr_text;
};

// Presses Run as a user would, with `label` in the language box and `path` in the path field.
RunOutput press_run(Application& app, const QString& label, const QString& path)
{
    app.combo->setEditText(label);
    app.en->setText(path);
    StreamCapture out(1);
    StreamCapture err(2);
    app.bt->click();
    QStringList lines = out.text().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return {lines, err.text()};
}

// The entries of `folder` in the order its listing yields them, hidden ones left out.
QStringList listing_order(const QString& folder)
{
    QStringList names;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            names << QFile::decodeName(entry->d_name);
    closedir(dir);
    return names;
}

// What the engine's command-line tool prints for `image`, trailing white space aside.
QString cli_text(const QString& image, const QString& language)
{
    QProcess tesseract;
    tesseract.start(QStringLiteral("tesseract"), {image, QStringLiteral("stdout"), QStringLiteral("-l"), language});
    tesseract.waitForFinished(60000);
    QString text = QString::fromUtf8(tesseract.readAllStandardOutput());
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

}  // namespace

class TranscriptionRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void english_folder_gives_the_diagnostic_lines_then_the_texts();

private:
    QTemporaryDir work_;
    QString english_folder_;
    QWidget root_;
    Application* app_ = nullptr;
};

void TranscriptionRunTest::initTestCase()
{
    QVERIFY(work_.isValid());
    english_folder_ = work_.filePath(QStringLiteral("english"));
    QVERIFY(QDir().mkpath(english_folder_));
    save_image(text_image({QStringLiteral("The quick brown fox jumps"), QStringLiteral("over the lazy dog.")}),
               english_folder_ + QStringLiteral("/fox.png"));
    save_image(text_image({QStringLiteral("Pack my box with five dozen liquor jugs.")}),
               english_folder_ + QStringLiteral("/jugs.tif"));
    app_ = new Application(&root_);
}

void TranscriptionRunTest::english_folder_gives_the_diagnostic_lines_then_the_texts()
{
    const RunOutput output = press_run(*app_, QStringLiteral("01_英語 / English"), english_folder_);
    QCOMPARE(output.stderr_text, QString());
    const QStringList names = listing_order(english_folder_);
    QCOMPARE(names.size(), 2);
    QStringList texts;
    for (const QString& name : names)
        texts << cli_text(english_folder_ + QLatin1Char('/') + name, QStringLiteral("eng"));
    QCOMPARE(output.stdout_lines.mid(0, 4),
             QStringList({english_folder_, english_folder_ + QStringLiteral("/*"), QStringLiteral("01_英語 / English"),
                          QStringLiteral("eng")}));
    QCOMPARE(output.stdout_lines.mid(7).join(QLatin1Char('\n')), texts.join(QLatin1Char('\n')));
    QCOMPARE(app_->tx->toPlainText(), texts.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

QTEST_MAIN(TranscriptionRunTest)
#include "transcription_run_test.moc"
