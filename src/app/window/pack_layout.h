#pragma once

#include <QLayout>
#include <QList>

// A stacking layout for fixed-size forms: each widget keeps its natural height,
// gets at most its natural width (cut to what the row offers) and is centred in
// its row. Nothing grows with the window; what does not fit below is cut off
// instead of squeezing the widgets above it.
class PackLayout : public QLayout {
    Q_OBJECT

public:
    enum class Side { Top, Right };

    using QLayout::QLayout;
    ~PackLayout() override;

    // Top: the next row from the top. Right: a strip against the right edge of
    // what is left, as high as what is left.
    void add(QWidget* widget, Side side);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Slot {
        QLayoutItem* item;
        Side side;
    };
    QList<Slot> slots_;
};

// Places `widget` in its parent's PackLayout, giving the parent one first if it has none.
void pack(QWidget* widget, PackLayout::Side side = PackLayout::Side::Top);
