#include "app/window/toolkit_messages.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What standard error gets while `action` runs with the filter installed.
template <class Action>
QString written_through_the_filter(Action&& action)
{
    const StreamCapture error(2);
    quieten_toolkit_chatter();
    action();
    qInstallMessageHandler(nullptr);
    return error.text();
}

}  // namespace

class ToolkitMessagesTest : public QObject {
    Q_OBJECT

private slots:
    void chatter_is_dropped_the_rest_written_data();
    void chatter_is_dropped_the_rest_written();
    void what_qt_says_of_the_runtime_folder_data();
    void what_qt_says_of_the_runtime_folder();
};

void ToolkitMessagesTest::chatter_is_dropped_the_rest_written_data()
{
    QTest::addColumn<QString>("category");  // empty: Qt's default one
    QTest::addColumn<bool>("critical");     // else a warning
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("written");   // what standard error gets
    QTest::newRow("runtime folder warning") << "" << false << "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'" << "";
    QTest::newRow("compose table warning") << "qt.xkb.compose" << false << "failed to create compose table" << "";
    QTest::newRow("other warning") << "" << false << "QWidget::setLayout: already has a layout" << "QWidget::setLayout: already has a layout\n";
    QTest::newRow("warning of another category") << "qt.qpa.xcb" << false << "could not connect" << "qt.qpa.xcb: could not connect\n";
    QTest::newRow("compose warning of another kind")
        << "qt.xkb.compose" << false << "failed to create compose state" << "qt.xkb.compose: failed to create compose state\n";
    QTest::newRow("critical of a dropped category") << "qt.xkb.compose" << true << "broken" << "qt.xkb.compose: broken\n";
    QTest::newRow("critical naming QStandardPaths") << "" << true << "QStandardPaths: broken" << "QStandardPaths: broken\n";
    QTest::newRow("warning naming QStandardPaths, of no runtime folder")
        << "" << false << "QStandardPaths: no writable location" << "QStandardPaths: no writable location\n";
    QTest::newRow("qt.core warning naming QStandardPaths")
        << "qt.core" << false << "QStandardPaths: no writable location" << "qt.core: QStandardPaths: no writable location\n";
    QTest::newRow("qt.core warning in the words of a runtime folder warning")
        << "qt.core" << false << "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'"
        << "qt.core: QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'\n";
}

void ToolkitMessagesTest::chatter_is_dropped_the_rest_written()
{
    QFETCH(QString, category);
    QFETCH(bool, critical);
    QFETCH(QString, message);
    QFETCH(QString, written);
    const QByteArray name = category.isEmpty() ? QByteArray("default") : category.toUtf8();
    const QLoggingCategory logging(name.constData());
    const QString captured = written_through_the_filter([&] {
        const QMessageLogger logger(__FILE__, __LINE__, Q_FUNC_INFO, logging.categoryName());
        if (critical)
            logger.critical("%s", qPrintable(message));
        else
            logger.warning("%s", qPrintable(message));
    });
    QCOMPARE(captured, written);
}

void ToolkitMessagesTest::what_qt_says_of_the_runtime_folder_data()
{
    // XDG_RUNTIME_DIR, made in a fresh folder: "" unset, "name" an empty file,
    // "name/" a folder (0700 unless told), "name -> target" a symbolic link.
    QTest::addColumn<QString>("runtime_folder");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("someone_elses");  // the folder belongs to nobody
    QTest::addColumn<QString>("written");     // where "%1" is the fresh folder
    QTest::newRow("not set") << "" << 0700 << false << "";
    QTest::newRow("a file") << "file" << 0700 << false << "";
    QTest::newRow("a folder open to all") << "open/" << 0755 << false << "";
    QTest::newRow("someone else's folder") << "elses/" << 0700 << true << "";
    QTest::newRow("a dangling link") << "dangling -> gone" << 0700 << false << "";
    QTest::newRow("a link to a folder") << "linked -> folder/" << 0700 << false << "";
    // A critical: Qt has no runtime folder at all then, which the user should hear of.
    QTest::newRow("in a missing folder") << "missing/runtime" << 0700 << false
                                         << "QStandardPaths: error creating runtime directory '%1/missing/runtime' "
                                            "(No such file or directory)\n";
}

void ToolkitMessagesTest::what_qt_says_of_the_runtime_folder()
{
    QFETCH(QString, runtime_folder);
    QFETCH(int, permissions);
    QFETCH(bool, someone_elses);
    QFETCH(QString, written);
    if (someone_elses && geteuid() != 0)
        QSKIP("only root can give a folder to another user");
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QDir root(work.path());
    QByteArray runtime;
    if (!runtime_folder.isEmpty()) {
        const QStringList link = runtime_folder.split(QStringLiteral(" -> "));
        const QString target = link.constLast();
        if (target.endsWith(QLatin1Char('/'))) {
            QVERIFY(root.mkdir(target));
            QCOMPARE(chmod(QFile::encodeName(root.filePath(target)).constData(), mode_t(permissions)), 0);
            if (someone_elses)
                QCOMPARE(chown(QFile::encodeName(root.filePath(target)).constData(), 65534, 65534), 0);
        } else if (link.size() == 1 && !target.contains(QLatin1Char('/'))) {
            write_file(root.filePath(target), {});
        }
        if (link.size() == 2)
            QVERIFY(QFile::link(root.filePath(target), root.filePath(link.constFirst())));
        runtime = QFile::encodeName(root.filePath(link.constFirst()));
        if (runtime.endsWith('/'))
            runtime.chop(1);
    }
    // Where Qt falls back to, "runtime-USER" in the temporary folder, is made fresh too.
    const ScopedEnvironment temporary("TMPDIR", QFile::encodeName(work.path()));
    const ScopedEnvironment xdg_runtime("XDG_RUNTIME_DIR", runtime);
    const QString captured = written_through_the_filter(
        [] { QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation); });
    const QString expected = written.contains(QLatin1String("%1")) ? written.arg(work.path()) : written;
    QCOMPARE(captured, expected);
}

QTEST_GUILESS_MAIN(ToolkitMessagesTest)
#include "toolkit_messages_test.moc"
