#include "app/window/toolkit_translations.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <memory>

class ToolkitTranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void qt_speaks_the_session_language_left_to_right_data();
    void qt_speaks_the_session_language_left_to_right();
};

void ToolkitTranslationsTest::cleanup()
{
    QLocale::setDefault(QLocale::system());
}

void ToolkitTranslationsTest::qt_speaks_the_session_language_left_to_right_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("translated");  // Qt has a translation for it
    QTest::addColumn<QString>("copy");     // the path field's menu item for "Copy"
    QTest::newRow("Japanese") << "ja_JP" << true << "コピー(&C)";
    QTest::newRow("German") << "de_DE" << true << "&Kopieren";
    // Their translations would turn the window right to left.
    QTest::newRow("Hebrew") << "he_IL" << true << "הע&תק";
    QTest::newRow("Arabic") << "ar_EG" << true << "ا&نسخ";
    QTest::newRow("Swahili, which Qt has no translation for") << "sw_KE" << false << "&Copy";
    QTest::newRow("C") << "C" << false << "&Copy";
}

void ToolkitTranslationsTest::qt_speaks_the_session_language_left_to_right()
{
    QFETCH(QString, locale);
    QFETCH(bool, translated);
    QFETCH(QString, copy);
    QLocale::setDefault(QLocale(locale));
    const std::unique_ptr<QTranslator> translator = install_toolkit_translations();
    QCOMPARE(translator != nullptr, translated);
    QLineEdit field;
    field.show();
    QCoreApplication::processEvents();
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList items;
    for (const QAction* action : menu->actions())
        items << action->text().section(QLatin1Char('\t'), 0, 0);
    QVERIFY2(items.contains(copy), qPrintable(items.join(QStringLiteral(" | "))));
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QCOMPARE(field.layoutDirection(), Qt::LeftToRight);
}

QTEST_MAIN(ToolkitTranslationsTest)
#include "toolkit_translations_test.moc"
