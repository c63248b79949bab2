#include "app/window/pack_layout.h"

#include <QWidget>

#include <algorithm>

PackLayout::~PackLayout()
{
    for (const Slot& slot : slots_)
        delete slot.item;
}

void PackLayout::add(QWidget* widget, Side side)
{
    addChildWidget(widget);
    slots_.append({new QWidgetItem(widget), side});
    invalidate();
}

void PackLayout::addItem(QLayoutItem* item)
{
    slots_.append({item, Side::Top});
}

QLayoutItem* PackLayout::itemAt(int index) const
{
    return index >= 0 && index < slots_.size() ? slots_[index].item : nullptr;
}

QLayoutItem* PackLayout::takeAt(int index)
{
    if (index < 0 || index >= slots_.size())
        return nullptr;
    return slots_.takeAt(index).item;
}

int PackLayout::count() const
{
    return int(slots_.size());
}

QSize PackLayout::sizeHint() const
{
    // The smallest box that holds every widget at its natural size: rows add up
    // in height, right-hand strips in width.
    int used_width = 0;
    int used_height = 0;
    int width = 0;
    int height = 0;
    for (const Slot& slot : slots_) {
        if (slot.item->isEmpty())
            continue;
        const QSize hint = slot.item->sizeHint();
        if (slot.side == Side::Top) {
            width = std::max(width, used_width + hint.width());
            used_height += hint.height();
        } else {
            height = std::max(height, used_height + hint.height());
            used_width += hint.width();
        }
    }
    const QMargins margins = contentsMargins();
    return QSize(std::max(width, used_width) + margins.left() + margins.right(),
                 std::max(height, used_height) + margins.top() + margins.bottom());
}

QSize PackLayout::minimumSize() const
{
    // The window may be made smaller than its content: the content is cut, not squeezed.
    return QSize(0, 0);
}

void PackLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    QRect cavity = rect.marginsRemoved(contentsMargins());
    for (const Slot& slot : slots_) {
        if (slot.item->isEmpty())
            continue;
        const QSize hint = slot.item->sizeHint();
        const int width = std::clamp(hint.width(), 0, std::max(cavity.width(), 0));
        if (slot.side == Side::Top) {
            const int x = cavity.left() + (cavity.width() - width) / 2;
            slot.item->setGeometry(QRect(x, cavity.top(), width, hint.height()));
            cavity.setTop(cavity.top() + hint.height());
        } else {
            const int x = cavity.left() + cavity.width() - width;
            slot.item->setGeometry(QRect(x, cavity.top(), width, std::max(cavity.height(), 0)));
            cavity.setWidth(cavity.width() - width);
        }
    }
}

void pack(QWidget* widget, PackLayout::Side side)
{
    QWidget* parent = widget->parentWidget();
    auto* layout = qobject_cast<PackLayout*>(parent->layout());
    if (!layout) {
        layout = new PackLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->add(widget, side);
}
