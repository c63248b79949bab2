#include "app/application.h"
#include "app/window/bundled_fonts.h"
#include "languages/language_table.h"
#include "script_samples.h"
#include "test_support.h"
#include "test_time.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <memory>

// The window on Qt's offscreen platform: real widgets, real events, no screen.

namespace {

// Every warning or error that Qt reports while a test runs: the program must
// cause none, so each one fails the test that caused it.
QStringList qt_complaints;
QtMessageHandler next_handler = nullptr;

// What the offscreen platform says of itself when a popup opens: it has no
// windows to raise or keyboard to grab. A real window system has both, so these
// are dropped, not counted.
const QStringList offscreen_limits = {QStringLiteral("This plugin does not support raise()"),
                                      QStringLiteral("This plugin does not support grabbing the keyboard")};

void record_complaint(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (offscreen_limits.contains(message))
        return;
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        qt_complaints << message;
    next_handler(type, context, message);
}

// The rectangle of `widget` in the coordinates of `ancestor`.
QRect geometry_in(const QWidget* widget, const QWidget* ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// Types `text` into `widget` one character at a time, as a keyboard (or an input
// method) delivers it; QTest::keyClicks knows only ASCII.
void type_text(QWidget* widget, const QString& text)
{
    for (const char32_t character : text.toUcs4())
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromUcs4(&character, 1), Qt::NoModifier);
}

// What `action` writes to standard output and standard error. Qt Test writes
// its own messages to standard output, so no check may run inside `action`.
struct Written {
    QString out;
    QString err;
};

template <class Action>
Written written_by(Action&& action)
{
    StreamCapture out(1);
    StreamCapture err(2);
    action();
    QCoreApplication::processEvents();
    return {out.text(), err.text()};
}

// `lines` lines of text, numbered from 1, without a line end after the last.
QString numbered_lines(int lines)
{
    QStringList text;
    for (int line = 1; line <= lines; ++line)
        text << QStringLiteral("line %1").arg(line);
    return text.join(QLatin1Char('\n'));
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void starts_with_an_empty_language_box_and_the_focus_in_the_path_field();
    void title_and_size();
    void widgets_stand_in_creation_order_under_their_parents();
    void labels_hold_their_texts_data();
    void labels_hold_their_texts();
    void language_box_offers_the_table_in_order();
    void picking_a_label_only_puts_it_into_the_box_data();
    void picking_a_label_only_puts_it_into_the_box();
    void typed_language_text_is_kept_as_typed_data();
    void typed_language_text_is_kept_as_typed();
    void a_failing_run_is_reported_and_the_window_goes_on_data();
    void a_failing_run_is_reported_and_the_window_goes_on();
    void activations_queued_behind_the_end_start_no_run_data();
    void activations_queued_behind_the_end_start_no_run();
    void layout_follows_the_packing_rules_data();
    void layout_follows_the_packing_rules();
    void result_area_uses_the_fixed_font_and_wraps_anywhere();
    void result_area_draws_every_language_in_real_glyphs_data();
    void result_area_draws_every_language_in_real_glyphs();
    void result_area_shows_22_lines_data();
    void result_area_shows_22_lines();
    void scroll_bar_follows_the_result_area_data();
    void scroll_bar_follows_the_result_area();
    void result_area_follows_the_scroll_bar_data();
    void result_area_follows_the_scroll_bar();
    void a_run_appends_without_moving_the_view_data();
    void a_run_appends_without_moving_the_view();
    void a_second_run_appends_below_the_first();
    void screen_readers_name_each_control_data();
    void screen_readers_name_each_control();
    void a_dropped_folder_puts_its_path_into_the_path_field_data();
    void a_dropped_folder_puts_its_path_into_the_path_field();
    void a_drag_is_judged_once_as_it_enters_data();
    void a_drag_is_judged_once_as_it_enters();
    void a_pasted_path_of_any_length_is_written_whole();

private:
    // The window as start-up makes it, shown and active.
    void open_window();
    // Sizes the window as a user dragging its border would.
    void resize_window(QSize size);
    // Checks every placement rule at the window's present size.
    void check_layout();
    // Fills the result area with `lines` numbered lines and lets the scroll bar catch up.
    void fill_result_area(int lines);
    QScrollBar* view() const { return app_->tx->verticalScrollBar(); }

    std::unique_ptr<QWidget> root_;
    Application* app_ = nullptr;
};

void WindowTest::initTestCase()
{
    next_handler = qInstallMessageHandler(record_complaint);
    // As the program does before it makes its window.
    load_bundled_fonts();
}

void WindowTest::init()
{
    qt_complaints.clear();
    open_window();
}

void WindowTest::cleanup()
{
    root_.reset();
    app_ = nullptr;
    const QStringList complaints = std::exchange(qt_complaints, {});
    if (!complaints.isEmpty())
        QFAIL(qPrintable(QStringLiteral("Qt complained: ") + complaints.join(QStringLiteral(" | "))));
}

void WindowTest::open_window()
{
    root_ = std::make_unique<QWidget>();
    app_ = new Application(root_.get());
    root_->show();
    QVERIFY(QTest::qWaitForWindowActive(root_.get(), milliseconds_left()));
    // What start-up has queued (the scroll bar's first look at the view) is done
    // before a user could act.
    QCoreApplication::processEvents();
}

void WindowTest::resize_window(QSize size)
{
    root_->resize(size);
    wait_until([&] { return root_->size() == size; });
    QCOMPARE(root_->size(), size);
    QCoreApplication::processEvents();
}

void WindowTest::fill_result_area(int lines)
{
    app_->tx->setPlainText(numbered_lines(lines));
    QCoreApplication::processEvents();
}

void WindowTest::starts_with_an_empty_language_box_and_the_focus_in_the_path_field()
{
    QCOMPARE(app_->combo->currentText(), QString());
    QCOMPARE(app_->combo->currentIndex(), -1);
    QCOMPARE(app_->en->text(), QString());
    QCOMPARE(QApplication::focusWidget(), app_->en);
    QCOMPARE(app_->tx->toPlainText(), QString());
    QVERIFY(!app_->tx->isReadOnly());
    // An empty area leaves nothing to scroll: the scroll bar says so from the start.
    QCOMPARE(view()->maximum(), 0);
    QCOMPARE(app_->sc->minimum(), view()->minimum());
    QCOMPARE(app_->sc->maximum(), view()->maximum());
    QCOMPARE(app_->sc->value(), 0);
}

void WindowTest::title_and_size()
{
    QCOMPARE(root_->windowTitle(), QStringLiteral("フォルダ内の画像の文字お越し/Transcription of images in a folder"));
    QCOMPARE(root_->size(), QSize(600, 500));
}

void WindowTest::widgets_stand_in_creation_order_under_their_parents()
{
    const auto widget_children = [](const QWidget* parent) {
        QList<QWidget*> widgets;
        for (QObject* child : parent->children())
            if (child->isWidgetType())
                widgets << static_cast<QWidget*>(child);
        return widgets;
    };
    // The result frame belongs to the main window beside the Application frame, not inside it.
    QCOMPARE(widget_children(root_.get()), (QList<QWidget*>{app_, app_->fr}));
    const QList<QWidget*> in_app = widget_children(app_);
    QCOMPARE(in_app.size(), 6);
    QCOMPARE(in_app.mid(0, 5), (QList<QWidget*>{app_->lb1, app_->combo, app_->lb2, app_->en, app_->bt}));
    QVERIFY(qobject_cast<QLabel*>(in_app.at(5)));
    QCOMPARE(widget_children(app_->fr), (QList<QWidget*>{app_->sc, app_->tx}));
    QCOMPARE(app_->sc->orientation(), Qt::Vertical);
    QVERIFY(app_->combo->isEditable());
}

void WindowTest::labels_hold_their_texts_data()
{
    QTest::addColumn<int>("child");  // index among the Application frame's widgets
    QTest::addColumn<QString>("text");
    // U+3000 on both sides of the arrow labels' texts; " / " only in the first.
    QTest::newRow("lb1") << 0 << QStringLiteral("↓\u3000言語を選択 / Choose Language\u3000↓");
    QTest::newRow("lb2") << 2 << QStringLiteral("↓\u3000ファイルパスを入力/Entry File path\u3000↓");
    QTest::newRow("bt") << 4 << QStringLiteral("出力ボタン/Run");
    QTest::newRow("result heading") << 5 << QStringLiteral("出力結果/Result");
}

void WindowTest::labels_hold_their_texts()
{
    QFETCH(int, child);
    QFETCH(QString, text);
    QList<QWidget*> widgets = app_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QWidget* widget = widgets.at(child);
    if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), text);
    else
        QCOMPARE(qobject_cast<QPushButton*>(widget)->text(), text);
}

void WindowTest::language_box_offers_the_table_in_order()
{
    QStringList items;
    for (int row = 0; row < app_->combo->count(); ++row)
        items << app_->combo->itemText(row);
    QCOMPARE(items.size(), 84);
    QCOMPARE(items, lang_list1);
}

void WindowTest::picking_a_label_only_puts_it_into_the_box_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("first") << 0;
    QTest::newRow("first Kyrgyz") << 33;
    QTest::newRow("second Kyrgyz, same language") << 34;
    QTest::newRow("last") << 83;
}

void WindowTest::picking_a_label_only_puts_it_into_the_box()
{
    QFETCH(int, row);
    app_->en->setText(QStringLiteral("/some/folder"));
    const Written written = written_by([this, row] {
        app_->combo->showPopup();
        QAbstractItemView* list = app_->combo->view();
        list->setCurrentIndex(list->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Return);
    });
    QVERIFY(!app_->combo->view()->isVisible());
    QCOMPARE(app_->combo->currentIndex(), row);
    QCOMPARE(app_->combo->currentText(), lang_list1.at(row));
    // Nothing runs and nothing else changes: the box is read only when Run is pressed.
    QCOMPARE(written.out, QString());
    QCOMPARE(written.err, QString());
    QCOMPARE(app_->en->text(), QStringLiteral("/some/folder"));
    QCOMPARE(app_->tx->toPlainText(), QString());
    QCOMPARE(app_->combo->count(), 84);
}

void WindowTest::typed_language_text_is_kept_as_typed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("a label") << QStringLiteral("01_英語 / English");
    QTest::newRow("the start of many labels") << QStringLiteral("0");
    QTest::newRow("the start of one label") << QStringLiteral("00_日");
    QTest::newRow("a label in other case") << QStringLiteral("01_英語 / english");
    QTest::newRow("a label with a blank after it") << QStringLiteral("01_英語 / English ");
    QTest::newRow("full-width letters") << QStringLiteral("ｊｐｎ");
    QTest::newRow("no label at all") << QStringLiteral("Klingon");
}

void WindowTest::typed_language_text_is_kept_as_typed()
{
    QFETCH(QString, typed);
    QString after_typing;
    QString after_enter;
    QWidget* focus_after_tab = nullptr;
    const Written written = written_by([&] {
        QWidget* box = app_->combo->lineEdit();
        box->setFocus();
        type_text(box, typed);
        after_typing = app_->combo->currentText();
        QTest::keyClick(box, Qt::Key_Return);
        after_enter = app_->combo->currentText();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focus_after_tab = QApplication::focusWidget();
    });
    QCOMPARE(after_typing, typed);
    // Enter and leaving the box neither complete the text nor add it to the list.
    QCOMPARE(after_enter, typed);
    QCOMPARE(focus_after_tab, app_->en);
    QCOMPARE(app_->combo->currentText(), typed);
    QCOMPARE(app_->combo->count(), 84);
    QCOMPARE(app_->combo->itemText(83), lang_list1.at(83));
    // Nor does the program react to the change.
    QCOMPARE(written.out, QString());
    QCOMPARE(written.err, QString());
}

void WindowTest::a_failing_run_is_reported_and_the_window_goes_on_data()
{
    QTest::addColumn<bool>("by_keyboard");  // Tab from the path field and space, or a click
    QTest::newRow("Tab and space") << true;
    QTest::newRow("click") << false;
}

void WindowTest::a_failing_run_is_reported_and_the_window_goes_on()
{
    QFETCH(bool, by_keyboard);
    const QString earlier = QStringLiteral("text of an earlier run\n");
    app_->tx->setPlainText(earlier);
    // With the language box left empty, the run fails before it writes anything.
    for (int run = 0; run < 2; ++run) {
        QWidget* focus_after_tab = nullptr;
        const Written written = written_by([&] {
            if (by_keyboard) {
                app_->en->setFocus();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                focus_after_tab = QApplication::focusWidget();
                QTest::keyClick(focus_after_tab, Qt::Key_Space);
            } else {
                QTest::mouseClick(app_->bt, Qt::LeftButton);
            }
        });
        if (by_keyboard)
            QCOMPARE(focus_after_tab, app_->bt);
        QCOMPARE(written.out, QString());
        const QStringList report = written.err.split(QLatin1Char('\n'));
        QVERIFY2(report.size() >= 3 && report.at(0).startsWith(QStringLiteral("Exception in handler ")), qPrintable(written.err));
        QVERIFY2(!report.at(1).isEmpty(), qPrintable(written.err));
        QVERIFY(written.err.endsWith(QLatin1Char('\n')));
        QVERIFY(root_->isVisible());
        QCOMPARE(app_->tx->toPlainText(), earlier);
    }
}

void WindowTest::activations_queued_behind_the_end_start_no_run_data()
{
    QTest::addColumn<bool>("by_keyboard");
    QTest::newRow("space bar twice") << true;
    QTest::newRow("two clicks") << false;
}

void WindowTest::activations_queued_behind_the_end_start_no_run()
{
    QFETCH(bool, by_keyboard);
    QTemporaryDir empty_data;
    QVERIFY(empty_data.isValid());
    const ScopedEnvironment data("TESSDATA_PREFIX", QFile::encodeName(empty_data.path()));
    app_->combo->setEditText(QStringLiteral("01_英語 / English"));
    app_->en->setText(empty_data.path());
    // Both activations wait in the queue, as a quick double press leaves them:
    // the first run ends the program, and the second must not start.
    for (int activation = 0; activation < 2; ++activation) {
        if (by_keyboard) {
            QCoreApplication::postEvent(app_->bt, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
            QCoreApplication::postEvent(app_->bt, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
        } else {
            const QPointF centre = QRectF(app_->bt->rect()).center();
            const QPointF global = app_->bt->mapToGlobal(centre);
            QCoreApplication::postEvent(app_->bt, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                                                  Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(app_->bt, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                                                  Qt::NoButton, Qt::NoModifier));
        }
    }
    // Should the end never come, the loop is ended as the test's time runs out.
    QTimer never_ending;
    never_ending.setSingleShot(true);
    connect(&never_ending, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    never_ending.start(milliseconds_left());
    int status = -1;
    const Written written = written_by([&] { status = QApplication::exec(); });
    QCOMPARE(status, 1);
    QCOMPARE(written.out, QStringLiteral("%1\n%1/*\n01_英語 / English\neng\n No OCR tool found\n").arg(empty_data.path()));
    QCOMPARE(written.err, QString());
}

void WindowTest::layout_follows_the_packing_rules_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("as opened") << QSize(600, 500);
    QTest::newRow("wider") << QSize(1000, 500);
    QTest::newRow("wider than the fields ask for") << QSize(4000, 500);
    QTest::newRow("taller") << QSize(600, 900);
    QTest::newRow("shorter than the result area") << QSize(600, 300);
    QTest::newRow("shorter than the form") << QSize(600, 60);
    QTest::newRow("narrower than the labels") << QSize(150, 500);
    QTest::newRow("just the scroll bar and a little") << QSize(20, 500);
    QTest::newRow("wider and shorter") << QSize(1000, 300);
}

void WindowTest::layout_follows_the_packing_rules()
{
    QFETCH(QSize, size);
    check_layout();
    if (QTest::currentTestFailed())
        return;
    resize_window(size);
    check_layout();
}

void WindowTest::check_layout()
{
    const int window_width = root_->width();
    // Cut to the row and centred in it; natural height, stacked from `top`.
    const auto check_row = [](const QWidget* widget, QRect placed, int row_width, int top) {
        const QSize natural = widget->sizeHint();
        QCOMPARE(placed.top(), top);
        QCOMPARE(placed.height(), natural.height());
        QCOMPARE(placed.width(), std::min(natural.width(), row_width));
        const int left_gap = placed.left();
        const int right_gap = row_width - placed.left() - placed.width();
        QVERIFY2(std::abs(left_gap - right_gap) <= 1,
                 qPrintable(QStringLiteral("%1 not centred: %2 left, %3 right").arg(widget->metaObject()->className()).arg(left_gap).arg(right_gap)));
    };

    int top = 0;
    QList<QWidget*> form = app_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    int form_height = 0;
    for (const QWidget* widget : form)
        form_height += widget->sizeHint().height();
    QCOMPARE(app_->height(), form_height);
    check_row(app_, app_->geometry(), window_width, 0);
    if (QTest::currentTestFailed())
        return;
    for (const QWidget* widget : form) {
        check_row(widget, widget->geometry(), app_->width(), top);
        if (QTest::currentTestFailed())
            return;
        top += widget->height();
    }

    // The fields and the result frame take the whole width while they ask for more.
    for (const QWidget* wide : {static_cast<QWidget*>(app_->combo), static_cast<QWidget*>(app_->en), static_cast<QWidget*>(app_->fr)})
        if (wide->sizeHint().width() >= window_width)
            QCOMPARE(geometry_in(wide, root_.get()), QRect(0, geometry_in(wide, root_.get()).top(), window_width, wide->height()));

    // The result frame right below the form, as high as the result area; what
    // does not fit into the window is cut off, not squeezed.
    QCOMPARE(app_->fr->parentWidget(), root_.get());
    check_row(app_->fr, app_->fr->geometry(), window_width, app_->geometry().bottom() + 1);
    QCOMPARE(app_->fr->height(), app_->tx->sizeHint().height());

    // The scroll bar at the frame's right edge, all of its height; the result area in what is left.
    const int bar_width = app_->sc->sizeHint().width();
    QCOMPARE(app_->sc->geometry(), QRect(app_->fr->width() - bar_width, 0, bar_width, app_->fr->height()));
    check_row(app_->tx, app_->tx->geometry(), app_->fr->width() - bar_width, 0);
    QVERIFY(app_->sc->isVisible());
}

void WindowTest::result_area_uses_the_fixed_font_and_wraps_anywhere()
{
    QCOMPARE(app_->tx->font().toString(), QFontDatabase::systemFont(QFontDatabase::FixedFont).toString());
    QVERIFY(QFontInfo(app_->tx->font()).fixedPitch());
    QCOMPARE(app_->tx->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // A short word and a long one: wrapping at word boundaries would leave the
    // short word alone on the first line; wrapping anywhere fills that line.
    app_->tx->setPlainText(QStringLiteral("a ") + QString(1000, QLatin1Char('x')));
    QCoreApplication::processEvents();
    const QTextLayout* layout = app_->tx->document()->firstBlock().layout();
    QVERIFY(layout->lineCount() > 1);
    const QTextLine first = layout->lineAt(0);
    const int fit = int(first.width() / QFontMetricsF(app_->tx->font()).horizontalAdvance(QLatin1Char('x')));
    QVERIFY2(fit > 2, qPrintable(QString::number(fit)));
    QCOMPARE(first.textLength(), fit);
    QCOMPARE(app_->tx->horizontalScrollBar()->maximum(), 0);
}

void WindowTest::result_area_draws_every_language_in_real_glyphs_data()
{
    QTest::addColumn<QString>("code");  // the first language of the row's engine string
    QTest::addColumn<bool>("bold");
    for (const QString& label : lang_list1)
        QTest::newRow(qPrintable(label)) << lang_list2.value(label).section(QLatin1Char('+'), 0, 0) << false;
    // The area takes the desktop's fixed font, which may be set to a bold
    // style; Debian's bold Thaana file lacks the table as its regular one does.
    QTest::newRow("052 Dhivehi in a bold fixed font") << QStringLiteral("div") << true;
}

void WindowTest::result_area_draws_every_language_in_real_glyphs()
{
    QFETCH(QString, code);
    QFETCH(bool, bold);
    const QString sample = script_sample(code);
    QVERIFY2(!sample.isEmpty(), qPrintable(QStringLiteral("no sample text for ") + code));
    // Laid out as the result area lays out its text: in its font, which falls
    // back to other fonts for what it lacks. A font's glyph 0 is its empty box;
    // where Qt takes no font at all, it draws boxes from a stand-in that claims
    // every character, even U+10FFFF, which no real font maps.
    QFont font = app_->tx->font();
    font.setBold(bold);
    QTextLayout layout(sample, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList fonts;
    int glyphs = 0;
    int boxes = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QList<quint32> indexes = run.glyphIndexes();
        const bool stand_in = run.rawFont().supportsCharacter(uint(QChar::LastValidCodePoint));
        const QString font = stand_in ? QStringLiteral("no font") : run.rawFont().familyName();
        if (!fonts.contains(font))
            fonts << font;
        glyphs += int(indexes.size());
        boxes += stand_in ? int(indexes.size()) : int(std::count(indexes.begin(), indexes.end(), 0u));
    }
    qInfo("%s %s: %s", qPrintable(code), qPrintable(sample), qPrintable(fonts.join(QStringLiteral(", "))));
    QVERIFY(glyphs > 0);
    QVERIFY2(boxes == 0, qPrintable(QStringLiteral("%1 of %2 glyphs are empty boxes, in %3")
                                        .arg(boxes)
                                        .arg(glyphs)
                                        .arg(fonts.join(QStringLiteral(", ")))));
}

void WindowTest::result_area_shows_22_lines_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("22 lines fit") << 22 << false;
    QTest::newRow("23 lines do not") << 23 << true;
}

void WindowTest::result_area_shows_22_lines()
{
    QFETCH(int, lines);
    QFETCH(bool, scrolls);
    fill_result_area(lines);
    QCOMPARE(view()->maximum() > 0, scrolls);
    QCOMPARE(app_->sc->maximum() > 0, scrolls);
}

namespace {

enum class ViewScroll { PageDownKey, CtrlEndKey, WheelDown, SetValue, TypingAtTheEnd };

}  // namespace

void WindowTest::scroll_bar_follows_the_result_area_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("Page Down") << int(ViewScroll::PageDownKey);
    QTest::newRow("Ctrl+End") << int(ViewScroll::CtrlEndKey);
    QTest::newRow("mouse wheel") << int(ViewScroll::WheelDown);
    QTest::newRow("the view's own value") << int(ViewScroll::SetValue);
    QTest::newRow("typing at the end") << int(ViewScroll::TypingAtTheEnd);
}

void WindowTest::scroll_bar_follows_the_result_area()
{
    QFETCH(int, way);
    fill_result_area(200);
    QCOMPARE(app_->sc->maximum(), view()->maximum());
    QCOMPARE(app_->sc->pageStep(), view()->pageStep());
    QVERIFY(view()->maximum() > 0);

    QPlainTextEdit* tx = app_->tx;
    tx->setFocus();
    switch (ViewScroll(way)) {
    case ViewScroll::PageDownKey:
        QTest::keyClick(tx, Qt::Key_PageDown);
        break;
    case ViewScroll::CtrlEndKey:
        QTest::keyClick(tx, Qt::Key_End, Qt::ControlModifier);
        break;
    case ViewScroll::WheelDown: {
        const QPoint inside = tx->viewport()->rect().center();
        QWheelEvent wheel(inside, tx->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(tx->viewport(), &wheel);
        break;
    }
    case ViewScroll::SetValue:
        view()->setValue(50);
        break;
    case ViewScroll::TypingAtTheEnd: {
        QTextCursor end = tx->textCursor();
        end.movePosition(QTextCursor::End);
        tx->setTextCursor(end);
        view()->setValue(0);
        QCoreApplication::processEvents();
        QTest::keyClick(tx, Qt::Key_Z);
        break;
    }
    }
    QVERIFY(view()->value() > 0);
    QCOMPARE(app_->sc->value(), view()->value());
    // The range comes over queued: once it has, the bar still agrees.
    QCoreApplication::processEvents();
    QCOMPARE(app_->sc->value(), view()->value());
    QCOMPARE(app_->sc->maximum(), view()->maximum());
    QCOMPARE(app_->sc->pageStep(), view()->pageStep());
}

namespace {

enum class BarMove { SetValue, PageAction, ClickInTrough, WheelOnBar, DragSlider };

}  // namespace

void WindowTest::result_area_follows_the_scroll_bar_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("the bar's value") << int(BarMove::SetValue);
    QTest::newRow("a page step") << int(BarMove::PageAction);
    QTest::newRow("a click below the slider") << int(BarMove::ClickInTrough);
    QTest::newRow("mouse wheel on the bar") << int(BarMove::WheelOnBar);
    QTest::newRow("dragging the slider") << int(BarMove::DragSlider);
}

void WindowTest::result_area_follows_the_scroll_bar()
{
    QFETCH(int, way);
    fill_result_area(200);
    QScrollBar* sc = app_->sc;
    switch (BarMove(way)) {
    case BarMove::SetValue:
        sc->setValue(70);
        break;
    case BarMove::PageAction:
        sc->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case BarMove::ClickInTrough:
        QTest::mouseClick(sc, Qt::LeftButton, Qt::NoModifier, QPoint(sc->width() / 2, sc->height() - sc->width() - 5));
        break;
    case BarMove::WheelOnBar: {
        const QPoint inside = sc->rect().center();
        QWheelEvent wheel(inside, sc->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(sc, &wheel);
        break;
    }
    case BarMove::DragSlider: {
        QStyleOptionSlider option;
        option.initFrom(sc);
        option.orientation = sc->orientation();
        option.minimum = sc->minimum();
        option.maximum = sc->maximum();
        option.sliderPosition = sc->sliderPosition();
        option.sliderValue = sc->value();
        option.pageStep = sc->pageStep();
        option.singleStep = sc->singleStep();
        const QPoint grip = sc->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, sc).center();
        QTest::mousePress(sc, Qt::LeftButton, Qt::NoModifier, grip);
        QTest::mouseMove(sc, grip + QPoint(0, 60));
        QTest::mouseRelease(sc, Qt::LeftButton, Qt::NoModifier, grip + QPoint(0, 60));
        break;
    }
    }
    QVERIFY(sc->value() > 0);
    QCOMPARE(view()->value(), sc->value());
    // The first line shown is the one the bar points at.
    QCOMPARE(app_->tx->cursorForPosition(QPoint(1, 1)).blockNumber(), sc->value());
    QCoreApplication::processEvents();
    QCOMPARE(view()->value(), sc->value());
}

void WindowTest::a_run_appends_without_moving_the_view_data()
{
    QTest::addColumn<int>("earlier_lines");
    QTest::addColumn<int>("position");  // of the view before the run; -1: at the bottom
    QTest::newRow("empty area") << 0 << 0;
    QTest::newRow("at the top") << 60 << 0;
    QTest::newRow("in the middle") << 60 << 20;
    QTest::newRow("at the bottom") << 60 << -1;
}

void WindowTest::a_run_appends_without_moving_the_view()
{
    QFETCH(int, earlier_lines);
    QFETCH(int, position);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QStringList lines;
    for (int line = 1; line <= 30; ++line)
        lines << QStringLiteral("Recognised line %1").arg(line);
    save_image(text_image(lines), folder.filePath(QStringLiteral("lines.png")));

    if (earlier_lines > 0)
        fill_result_area(earlier_lines);
    view()->setValue(position < 0 ? view()->maximum() : position);
    const int before = view()->value();
    const int before_max = view()->maximum();

    app_->combo->setCurrentIndex(lang_list1.indexOf(QStringLiteral("01_英語 / English")));
    app_->en->setText(folder.path());
    const Written written = written_by([this] { QTest::mouseClick(app_->bt, Qt::LeftButton); });
    QCOMPARE(written.err, QString());
    QVERIFY2(app_->tx->document()->blockCount() > earlier_lines + 25, qPrintable(app_->tx->toPlainText()));
    QVERIFY(view()->maximum() > before_max);
    QCOMPARE(view()->value(), before);
    QCOMPARE(app_->sc->value(), before);
    QCOMPARE(app_->sc->maximum(), view()->maximum());
}

void WindowTest::a_second_run_appends_below_the_first()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    save_image(text_image({QStringLiteral("Appended twice")}), folder.filePath(QStringLiteral("page.png")));
    app_->tx->setPlainText(QStringLiteral("typed by the user\n"));
    app_->combo->setCurrentIndex(lang_list1.indexOf(QStringLiteral("01_英語 / English")));
    app_->en->setText(folder.path());
    for (int run = 0; run < 2; ++run) {
        const Written written = written_by([this] { QTest::mouseClick(app_->bt, Qt::LeftButton); });
        QCOMPARE(written.err, QString());
        QVERIFY2(written.out.endsWith(QStringLiteral("Will use lang 'eng'\nAppended twice\n")), qPrintable(written.out));
    }
    QCOMPARE(app_->tx->toPlainText(), QStringLiteral("typed by the user\nAppended twice\nAppended twice\n"));
}

void WindowTest::screen_readers_name_each_control_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("labelled");  // its label stands in a labelled-by relation to it
    QTest::newRow("language box") << "combo" << int(QAccessible::ComboBox) << "言語を選択 / Choose Language" << true;
    QTest::newRow("path field") << "en" << int(QAccessible::EditableText) << "ファイルパスを入力/Entry File path" << true;
    QTest::newRow("Run button") << "bt" << int(QAccessible::Button) << "出力ボタン/Run" << false;
    // Its heading stands outside the result frame, where Qt looks for no label.
    QTest::newRow("result area") << "tx" << int(QAccessible::EditableText) << "出力結果/Result" << false;
}

void WindowTest::screen_readers_name_each_control()
{
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(bool, labelled);
    QWidget* const widget = control == QLatin1String("combo") ? static_cast<QWidget*>(app_->combo)
                            : control == QLatin1String("en")  ? static_cast<QWidget*>(app_->en)
                            : control == QLatin1String("bt")  ? static_cast<QWidget*>(app_->bt)
                                                              : static_cast<QWidget*>(app_->tx);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible && accessible->isValid());
    QCOMPARE(int(accessible->role()), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    // Reachable: the keyboard can bring the focus to it, and it is on the screen.
    QVERIFY(accessible->state().focusable);
    QVERIFY(!accessible->state().invisible);
    if (labelled) {
        const auto labels = accessible->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QVERIFY(labels.constFirst().first->role() == QAccessible::StaticText);
        QVERIFY(labels.constFirst().first->text(QAccessible::Name).contains(name));
    }
}

void WindowTest::a_dropped_folder_puts_its_path_into_the_path_field_data()
{
    QTest::addColumn<QString>("dropped");  // what is dragged, in the work folder
    QTest::addColumn<bool>("as_address");  // as a file manager drags it: text/uri-list only
    QTest::addColumn<QString>("field");    // the path field's text after the drop
    QTest::newRow("a folder") << "scans" << true << "%1/scans";
    QTest::newRow("a file: its folder") << "scans/page.png" << true << "%1/scans";
    QTest::newRow("a folder with blanks and Japanese") << "日本 の 画像" << true << "%1/日本 の 画像";
    QTest::newRow("two folders: no path") << "scans|日本 の 画像" << true << "typed";
    QTest::newRow("a web address: no path") << "https://example.org/scans" << true << "typed";
    QTest::newRow("a file that does not exist: no path") << "gone/page.png" << true << "typed";
    // Plain text goes in as Qt puts it, at the end of what was there.
    QTest::newRow("plain text, the toolkit's way") << "/some/path" << false << "typed/some/path";
}

void WindowTest::a_dropped_folder_puts_its_path_into_the_path_field()
{
    QFETCH(QString, dropped);
    QFETCH(bool, as_address);
    QFETCH(QString, field);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("scans"))));
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("日本 の 画像"))));
    save_image(blank_image(10, 10), work.filePath(QStringLiteral("scans/page.png")));

    QMimeData data;
    if (as_address) {
        QList<QUrl> urls;
        for (const QString& entry : dropped.split(QLatin1Char('|')))
            urls << (entry.contains(QLatin1String("://")) ? QUrl(entry) : QUrl::fromLocalFile(work.filePath(entry)));
        data.setUrls(urls);
    } else {
        data.setText(dropped);
    }
    app_->en->setText(QStringLiteral("typed"));
    app_->en->end(false);
    const QPoint at = app_->en->rect().center();
    const Written written = written_by([&] {
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(app_->en, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(app_->en, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(app_->en, &drop);
    });
    QCOMPARE(app_->en->text(), field.contains(QLatin1String("%1")) ? field.arg(work.path()) : field);
    // Nothing runs by itself.
    QCOMPARE(written.out, QString());
    QCOMPARE(app_->tx->toPlainText(), QString());
}

void WindowTest::a_drag_is_judged_once_as_it_enters_data()
{
    // The dragged entry is removed between the drag's entry and its moves: the
    // moves and the drop keep the verdict of the entry, which a check on every
    // move would turn into a refusal. (A drag that the field refused on entry
    // gets no moves from Qt at all, so only a taken one can show this.)
    QTest::addColumn<QString>("dragged");  // in the work folder, which holds scans/page.png
    QTest::addColumn<QString>("field");    // the path field's text after the drop
    QTest::newRow("a folder") << "scans" << "%1/scans";
    QTest::newRow("a file: its folder") << "scans/page.png" << "%1/scans";
}

void WindowTest::a_drag_is_judged_once_as_it_enters()
{
    QFETCH(QString, dragged);
    QFETCH(QString, field);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("scans"))));
    save_image(blank_image(10, 10), work.filePath(QStringLiteral("scans/page.png")));
    const QString entry = work.filePath(dragged);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(entry)});
    app_->en->setText(QStringLiteral("typed"));
    // Sent to the window, which hands them on to the widget under the pointer
    // as it does a window system's drag.
    QWindow* window = root_->windowHandle();
    QVERIFY(window);
    const QPoint at = app_->en->mapTo(root_.get(), app_->en->rect().center());

    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    // Checked after the drop: a drag left unfinished would leave Qt's drag
    // target pointing at this window once it is gone.
    QList<bool> taken{enter.isAccepted()};
    const bool removed = QFileInfo(entry).isDir() ? QDir(entry).removeRecursively() : QFile::remove(entry);
    for (const QPoint step : {QPoint(0, 0), QPoint(1, 0), QPoint(2, 1)}) {
        QDragMoveEvent move(at + step, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        taken << move.isAccepted();
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    QVERIFY(removed);
    QCOMPARE(taken, QList<bool>(4, true));
    QCOMPARE(app_->en->text(), field.arg(work.path()));
}

void WindowTest::a_pasted_path_of_any_length_is_written_whole()
{
    // Qt's line edits keep 32767 characters of a paste by default. This path
    // names the folder itself, too long for the system to open: the run writes
    // its heading lines and finds no entries.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.path() + QStringLiteral("/.").repeated(20000);
    QVERIFY(path.size() > 40000);
    QGuiApplication::clipboard()->setText(path);
    app_->combo->setCurrentIndex(lang_list1.indexOf(QStringLiteral("01_英語 / English")));
    app_->en->setFocus();
    QTest::keySequence(app_->en, QKeySequence::Paste);
    const Written written = written_by([this] { QTest::mouseClick(app_->bt, Qt::LeftButton); });
    QCOMPARE(written.err, QString());
    const QStringList lines = written.out.split(QLatin1Char('\n'));
    QVERIFY2(lines.size() > 2, qPrintable(written.out.left(200)));
    QCOMPARE(lines.at(0).size(), path.size());
    QCOMPARE(lines.at(0), path);
    QCOMPARE(lines.at(1), path + QStringLiteral("/*"));
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
