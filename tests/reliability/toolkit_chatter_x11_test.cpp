// Set-ups where the toolkit has warnings of its own to give at start or at the
// first key press: standard error carries the one report of a failing run and
// nothing else, from start to close.
#include "program_driver.h"
#include "reliability_support.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString launcher = QStringLiteral(RUN_WITH_RUNTIME_FOLDER);

}  // namespace

class ToolkitChatterX11Test : public QObject {
    Q_OBJECT

private slots:
    void only_reports_on_standard_error_data();
    void only_reports_on_standard_error();
};

void ToolkitChatterX11Test::only_reports_on_standard_error_data()
{
    QTest::addColumn<QString>("runtime");  // "unset", "private" (0700) or "open" (0755)
    QTest::addColumn<QString>("locale");   // LC_ALL; a Latin-1 one is compiled for the test
    QTest::newRow("no XDG_RUNTIME_DIR") << "unset" << "C.UTF-8";
    QTest::newRow("runtime folder of mode 0755") << "open" << "C.UTF-8";
    QTest::newRow("en_US.ISO-8859-1") << "private" << "en_US.ISO-8859-1";
}

void ToolkitChatterX11Test::only_reports_on_standard_error()
{
    QFETCH(QString, runtime);
    QFETCH(QString, locale);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PROGRAM_UNDER_TEST"), ProgramDriver::built_program);
    QString runtime_folder = runtime;
    if (runtime != QLatin1String("unset")) {
        runtime_folder = work.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime_folder));
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        if (runtime == QLatin1String("open"))
            permissions |= QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(runtime_folder, permissions));
    }
    environment.insert(QStringLiteral("RUNTIME_FOLDER_UNDER_TEST"), runtime_folder);
    if (locale != QLatin1String("C.UTF-8")) {
        // The machine's own locales are left alone.
        const QString locales = work.filePath(QStringLiteral("locales"));
        QVERIFY(QDir().mkpath(locales));
        const QStringList name = locale.split(QLatin1Char('.'));
        QCOMPARE(QProcess::execute(QStringLiteral("localedef"), {QStringLiteral("-i"), name[0], QStringLiteral("-f"),
                                                                 name[1], locales + QLatin1Char('/') + locale}),
                 0);
        environment.insert(QStringLiteral("LOCPATH"), locales);
    }
    environment.insert(QStringLiteral("LC_ALL"), locale);

    ProgramDriver program(environment, launcher);
    // Keys typed into the path field, then a run that fails with the language box empty.
    program.type_path(work.path());
    program.press_run();
    QVERIFY2(program.wait_while_busy([&] { return reports_in(program.standard_error()).size() == 1; }),
             qPrintable(one_line(program.standard_error())));
    program.type_path(work.path());
    program.close_window();
    QCOMPARE(program.wait_for_exit(), 0);

    const QByteArray error = program.standard_error();
    qInfo("%s: stderr: %s", QTest::currentDataTag(), qPrintable(one_line(error)));
    const QStringList reports = reports_in(error);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(QString::fromLocal8Bit(error), reports.constFirst());
}

QTEST_MAIN(ToolkitChatterX11Test)
#include "toolkit_chatter_x11_test.moc"
