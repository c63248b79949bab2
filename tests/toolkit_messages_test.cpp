#include "app/window/toolkit_messages.h"
#include "test_support.h"

#include <QLoggingCategory>
#include <QTest>

class ToolkitMessagesTest : public QObject {
    Q_OBJECT

private slots:
    void chatter_is_dropped_the_rest_written_data();
    void chatter_is_dropped_the_rest_written();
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
    QTest::newRow("critical of a dropped category") << "qt.xkb.compose" << true << "broken" << "qt.xkb.compose: broken\n";
    QTest::newRow("critical naming QStandardPaths") << "" << true << "QStandardPaths: broken" << "QStandardPaths: broken\n";
}

void ToolkitMessagesTest::chatter_is_dropped_the_rest_written()
{
    QFETCH(QString, category);
    QFETCH(bool, critical);
    QFETCH(QString, message);
    QFETCH(QString, written);
    const QByteArray name = category.isEmpty() ? QByteArray("default") : category.toUtf8();
    const QLoggingCategory logging(name.constData());
    QString captured;
    {
        const StreamCapture error(2);
        quieten_toolkit_chatter();
        const QMessageLogger logger(__FILE__, __LINE__, Q_FUNC_INFO, logging.categoryName());
        if (critical)
            logger.critical("%s", qPrintable(message));
        else
            logger.warning("%s", qPrintable(message));
        qInstallMessageHandler(nullptr);
        captured = error.text();
    }
    QCOMPARE(captured, written);
}

QTEST_GUILESS_MAIN(ToolkitMessagesTest)
#include "toolkit_messages_test.moc"
