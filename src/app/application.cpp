#include "app/application.h"

#include "app/transcription_run.h"
#include "app/window/busy_cursor.h"
#include "app/window/dropped_folder.h"
#include "app/window/handler_guard.h"
#include "app/window/pack_layout.h"
#include "languages/language_table.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

#include <limits>
#include <optional>
#include <utility>

namespace {

constexpr int field_width_characters = 400;
constexpr int result_height_lines = 22;

// Widths in characters are counted as multiples of the font's "0", the way
// character-cell widths are usually measured.
int character_width(const QWidget* widget, int characters)
{
    return characters * widget->fontMetrics().horizontalAdvance(QLatin1Char('0'));
}

class PathField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    QSize sizeHint() const override
    {
        // Qt sizes an empty line edit for 17 "x"; the frame and margins around them stay.
        QSize hint = QLineEdit::sizeHint();
        hint.rwidth() += character_width(this, field_width_characters)
                         - 17 * fontMetrics().horizontalAdvance(QLatin1Char('x'));
        return hint;
    }

protected:
    // A folder dragged from a file manager comes as its address alone, which
    // a line edit does not take: its path replaces the field's text instead.
    // Whether a drag names a folder is judged once, as it enters: the check
    // asks the file system, which for a network folder can take seconds, and
    // the moves over the field come many times a second.
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        drag_folder_ = dropped_folder(event->mimeData());
        if (drag_folder_)
            event->acceptProposedAction();
        else
            QLineEdit::dragEnterEvent(event);
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (drag_folder_)
            event->acceptProposedAction();
        else
            QLineEdit::dragMoveEvent(event);
    }
    void dragLeaveEvent(QDragLeaveEvent* event) override
    {
        drag_folder_.reset();
        QLineEdit::dragLeaveEvent(event);
    }
    void dropEvent(QDropEvent* event) override
    {
        if (const std::optional<QString> folder = std::exchange(drag_folder_, std::nullopt)) {
            setText(*folder);
            event->acceptProposedAction();
        } else {
            QLineEdit::dropEvent(event);
        }
    }

private:
    // The folder that the drag over the field names, from its entry to its drop or leave.
    std::optional<QString> drag_folder_;
};

// What a screen reader says for a widget: the words of its label, without the
// arrows and wide blanks around them.
QString spoken(const QLabel* label)
{
    return label->text().remove(QChar(0x2193)).trimmed();
}

// Labels `widget` for the keyboard and for screen readers with `label`.
void label_for(QLabel* label, QWidget* widget)
{
    label->setBuddy(widget);
    widget->setAccessibleName(spoken(label));
}

class ResultArea : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

    QSize sizeHint() const override
    {
        const QMargins frame = contentsMargins();
        const int margin = 2 * qRound(document()->documentMargin());
        // QPlainTextEdit counts a line as shown only when it ends a pixel above
        // the bottom margin: one pixel more, or the last of the 22 lines scrolls.
        return QSize(character_width(this, field_width_characters) + margin + frame.left() + frame.right(),
                     result_height_lines * fontMetrics().lineSpacing() + margin + 1 + frame.top() + frame.bottom());
    }
};

}  // namespace

Application::Application(QWidget* master) : QFrame(master)
{
    master->setWindowTitle(QStringLiteral("フォルダ内の画像の文字お越し/Transcription of images in a folder"));
    master->resize(600, 500);
    pack(this);
    create_widgets();
}

void Application::create_widgets()
{
    lb1 = new QLabel(QStringLiteral("↓\u3000言語を選択 / Choose Language\u3000↓"), this);
    pack(lb1);

    combo = new QComboBox(this);
    combo->setEditable(true);
    // What is typed stays exactly as typed: no completion from the list, no
    // typed text added to the list, no selection until the user picks one.
    combo->setCompleter(nullptr);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(field_width_characters);
    combo->addItems(lang_list1);
    combo->setCurrentIndex(-1);
    pack(combo);

    lb2 = new QLabel(QStringLiteral("↓\u3000ファイルパスを入力/Entry File path\u3000↓"), this);
    pack(lb2);

    en = new PathField(this);
    // Qt's default limit of 32767 characters cut a longer paste without a word,
    // and the run wrote a path that was never typed.
    en->setMaxLength(std::numeric_limits<int>::max());
    pack(en);
    en->setFocus();
    label_for(lb1, combo);
    label_for(lb2, en);

    bt = new QPushButton(QStringLiteral("出力ボタン/Run"), this);
    connect(bt, &QPushButton::clicked, this, [this] {
        run_guarded("print_txtval", [this] {
            // Busy until a failed run's report too is written: the report ends
            // the run as its last line does, and a cursor that turned idle as
            // the failure left the run said the run was over before it was.
            const BusyCursor busy;
            run_guarded("print_txtval", [this] { print_txtval(); });
        });
    });
    pack(bt);

    auto* result_heading = new QLabel(QStringLiteral("出力結果/Result"), this);
    pack(result_heading);

    fr = new QFrame(parentWidget());
    pack(fr);

    sc = new QScrollBar(Qt::Vertical, fr);
    pack(sc, PackLayout::Side::Right);

    tx = new ResultArea(fr);
    tx->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    tx->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    tx->setWordWrapMode(QTextOption::WrapAnywhere);
    tx->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tx->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pack(tx);
    label_for(result_heading, tx);

    // The result area's own (hidden) scroll bar tracks its view; `sc` mirrors it
    // and drives it back. The page step, which Qt sets after the range, is picked
    // up once the view has settled.
    QScrollBar* view = tx->verticalScrollBar();
    const auto follow_view = [this, view] {
        sc->setRange(view->minimum(), view->maximum());
        sc->setPageStep(view->pageStep());
        sc->setSingleStep(view->singleStep());
        sc->setValue(view->value());
    };
    connect(view, &QScrollBar::rangeChanged, this, follow_view, Qt::QueuedConnection);
    connect(view, &QScrollBar::valueChanged, this, follow_view);
    // When the area scrolls itself (keys, typing, the cursor kept in view), it
    // sets its scroll bar with the bar's signals blocked; what it does announce
    // is the repaint of the moved view.
    connect(tx, &QPlainTextEdit::updateRequest, this, follow_view);
    connect(sc, &QScrollBar::valueChanged, view, &QScrollBar::setValue);
    // An empty area's range (0 to 0) is the view's from the start and never
    // changes, so no signal would tell `sc`, left at QScrollBar's own 0 to 99.
    follow_view();
}

void Application::print_txtval()
{
    const QString val_lan = combo->currentText();
    const QString val_en = en->text();
    transcribe_folder(val_lan, val_en,
                      {[this](const QString& file_txt) { append_to_result_area(tx, file_txt); },
                       [this](int status) {
                           QCoreApplication::exit(status);
                           // The event loop still delivers what is queued behind
                           // this run, such as the second press of a quick double
                           // press: a disabled window takes none of it.
                           window()->setEnabled(false);
                       }});
}

void append_to_result_area(QPlainTextEdit* tx, const QString& text)
{
    // A cursor of its own, so that appending leaves the view where the user has it.
    QTextCursor end(tx->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text + QLatin1Char('\n'));
}
