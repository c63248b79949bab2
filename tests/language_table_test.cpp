/*
 * Pins the contents of two tables that belong together: lang_list1, the labels in their display
 * order, and lang_list2, which gives the OCR language string for a label. A slot whose name ends
 * in "_data" fills rows, and Qt Test runs the slot of the same name without the suffix once for
 * each of them. Those rows spell out chosen labels by hand, including near misses that must not be
 * found. Two further slots walk the whole of lang_list1 and check what must hold between the
 * tables and for the form of each label. A change to either table therefore has to be made in
 * both, and often here too.
 */
#include "languages/language_table.h"

#include <QSet>
#include <QTest>

class LanguageTableTest : public QObject {
    Q_OBJECT

private slots:
    void labels_in_order_data();
    void labels_in_order();
    void lookup_data();
    void lookup();
    void every_label_is_a_key_and_nothing_else();
    void labels_keep_their_form();
};

void LanguageTableTest::labels_in_order_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("label");
    QTest::newRow("first") << 0 << QStringLiteral("00_日本語 / Japanese");
    // The number part is a '0' followed by the row number, not a number padded to a fixed width:
    // row 9 gives "09_" and row 10 gives "010_".
    QTest::newRow("last two-digit prefix") << 9 << QStringLiteral("09_グジャラート語 / Gujarati");
    QTest::newRow("first three-digit prefix") << 10 << QStringLiteral("010_シンハラ語 / Sinhala");
    // The escapes make full-width characters stand out from the ASCII ones they resemble; row 55
    // below really has ASCII parentheses.
    QTest::newRow("full-width parentheses") << 4 << QStringLiteral("04_中国語\uFF08simple\uFF09 / Chinese (simple)");
    QTest::newRow("full-width semicolon") << 22 << QStringLiteral("022_イヌイット語\uFF1Bエスキモー語 / Inuit; Eskimo");
    // Rows 33 and 34 differ in their number alone, and that number is what keeps them apart as
    // keys in lang_list2.
    QTest::newRow("first Kyrgyz") << 33 << QStringLiteral("033_キルギス語 / Kyrgyz");
    QTest::newRow("second Kyrgyz") << 34 << QStringLiteral("034_キルギス語 / Kyrgyz");
    QTest::newRow("ASCII parentheses") << 55 << QStringLiteral("055_トンガ語(トンガ諸島) / Tongan (Tongan Islands)");
    QTest::newRow("middle dot") << 58 << QStringLiteral("058_ハイチ語\uFF1Bハイチ\u30FBクレオール語 / Haitian; Haitian Creole");
    QTest::newRow("lower-case french") << 78 << QStringLiteral("078_中期フランス語 / Middle french");
    QTest::newRow("middle dot, no pair") << 82 << QStringLiteral("082_高地スコットランド\u30FBゲール語 / Highlands Scottish Gaelic");
    QTest::newRow("last") << 83 << QStringLiteral("083_白ロシア語\uFF1Bベラルーシ語 / White Russian; Belarusian");
}

void LanguageTableTest::labels_in_order()
{
    QFETCH(int, row);
    QFETCH(QString, label);
    // Checked before the access below: QCOMPARE leaves the slot on failure, so at() is not reached
    // with row 83 in a list that has become shorter.
    QCOMPARE(lang_list1.size(), 84);
    QCOMPARE(lang_list1.at(row), label);
}

void LanguageTableTest::lookup_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("ocr_language");  // empty: not found
    QTest::newRow("English alone") << QStringLiteral("01_英語 / English") << QStringLiteral("eng");
    QTest::newRow("Japanese") << QStringLiteral("00_日本語 / Japanese") << QStringLiteral("jpn+eng");
    QTest::newRow("simplified Chinese") << QStringLiteral("04_中国語（simple） / Chinese (simple)")
                                        << QStringLiteral("chi_sim+eng");
    QTest::newRow("traditional Chinese") << QStringLiteral("05_中国語（traditional） / Chinese (traditional)")
                                         << QStringLiteral("chi_tra+eng");
    QTest::newRow("Kyrgyz 33") << QStringLiteral("033_キルギス語 / Kyrgyz") << QStringLiteral("kir+eng");
    QTest::newRow("Kyrgyz 34") << QStringLiteral("034_キルギス語 / Kyrgyz") << QStringLiteral("kir+eng");
    QTest::newRow("Manchu and Mongolian") << QStringLiteral("081_満州語；モンゴル語 / Manchu; Mongolian")
                                          << QStringLiteral("mon+eng");
    // From here on each row expects a miss. The lookup compares whole strings exactly, so a blank
    // more, another case or a character of another width makes a different key.
    QTest::newRow("empty text") << QString() << QString();
    QTest::newRow("trailing blank") << QStringLiteral("01_英語 / English ") << QString();
    QTest::newRow("leading blank") << QStringLiteral(" 01_英語 / English") << QString();
    QTest::newRow("other case") << QStringLiteral("01_英語 / english") << QString();
    QTest::newRow("ASCII parentheses in row 4") << QStringLiteral("04_中国語(simple) / Chinese (simple)") << QString();
    QTest::newRow("full-width parentheses in row 55")
        << QStringLiteral("055_トンガ語（トンガ諸島） / Tongan (Tongan Islands)") << QString();
    QTest::newRow("ASCII semicolon in row 22") << QStringLiteral("022_イヌイット語;エスキモー語 / Inuit; Eskimo")
                                               << QString();
    QTest::newRow("two-digit prefix on row 10") << QStringLiteral("10_シンハラ語 / Sinhala") << QString();
    QTest::newRow("ideographic space") << QStringLiteral("01_英語\u3000/ English") << QString();
    QTest::newRow("the OCR string itself") << QStringLiteral("eng") << QString();
}

void LanguageTableTest::lookup()
{
    QFETCH(QString, label);
    QFETCH(QString, ocr_language);
    // An iterator tells a missing key from a key with an empty value; value() would return an
    // empty string for both.
    const auto found = lang_list2.constFind(label);
    if (ocr_language.isEmpty()) {
        QVERIFY(found == lang_list2.cend());
    } else {
        // Has to stay ahead of found.value(), as the end iterator must not be dereferenced.
        QVERIFY(found != lang_list2.cend());
        QCOMPARE(found.value(), ocr_language);
    }
}

void LanguageTableTest::every_label_is_a_key_and_nothing_else()
{
    // Three facts together make the keys equal to the labels: both tables have the same size, the
    // labels are all different, and each label is found as a key. With a duplicate label the set
    // would hold 83 entries instead of 84.
    QCOMPARE(lang_list2.size(), lang_list1.size());
    QCOMPARE(QSet<QString>(lang_list1.begin(), lang_list1.end()).size(), 84);
    // Counts the labels that lead to each OCR string. 84 labels give 83 strings, because both
    // Kyrgyz rows yield "kir+eng": 82 strings counted once and one counted twice.
    QHash<QString, int> yielded;
    for (const QString& label : lang_list1) {
        QVERIFY2(lang_list2.contains(label), qPrintable(label));
        ++yielded[lang_list2.value(label)];
    }
    QCOMPARE(yielded.size(), 83);
    for (auto it = yielded.cbegin(); it != yielded.cend(); ++it)
        QCOMPARE(it.value(), it.key() == QLatin1String("kir+eng") ? 2 : 1);
}

void LanguageTableTest::labels_keep_their_form()
{
    for (int row = 0; row < lang_list1.size(); ++row) {
        const QString& label = lang_list1.at(row);
        const QString prefix = QLatin1Char('0') + QString::number(row) + QLatin1Char('_');
        QVERIFY2(label.startsWith(prefix), qPrintable(label));
        QVERIFY2(!label.contains(QChar(0x3000)), qPrintable(label));
        QCOMPARE(label.trimmed(), label);
        const qsizetype slash = label.indexOf(QLatin1String(" / "));
        // A position of -1 would mean no separator and 0 an empty Japanese part; the second
        // search, begun one character further on, makes sure that the separator occurs once.
        QVERIFY2(slash > 0 && label.indexOf(QLatin1String(" / "), slash + 1) == -1, qPrintable(label));
        const QString japanese = label.left(slash);
        // Also catches a doubled blank before the slash, since the first of the two would then end
        // up in the Japanese part.
        QVERIFY2(!japanese.contains(QLatin1Char(' ')), qPrintable(label));
        // Two names: full-width semicolon in the Japanese part, "; " in the English part.
        QCOMPARE(japanese.contains(QChar(0xFF1B)), label.mid(slash).contains(QLatin1String("; ")));
        QVERIFY2(!japanese.contains(QLatin1Char(';')), qPrintable(label));

        const QString ocr_language = lang_list2.value(label);
        // Row 1 is English itself and needs no second language. Elsewhere one '+' and the ending
        // "+eng" mean exactly one language ahead of English, as in "jpn+eng".
        if (row == 1)
            QCOMPARE(ocr_language, QStringLiteral("eng"));
        else
            QVERIFY2(ocr_language.endsWith(QLatin1String("+eng")) && ocr_language.count(QLatin1Char('+')) == 1,
                     qPrintable(ocr_language));
    }
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after the definition.
QTEST_GUILESS_MAIN(LanguageTableTest)
#include "language_table_test.moc"
