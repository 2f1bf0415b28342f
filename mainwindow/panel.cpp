/*
 * Draws a panel with up to two one-pixel bevels, a highlight fill when checked, and a caption cut
 * to fit left of any visible child on its right half. Clicks and mouse entry are passed on as
 * signals. Each bevel change resets the layout's margins to BorderWidth, so children sit inside
 * the bevels.
 */
#include "panel.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLayout>

TBevelPanel::TBevelPanel(QWidget *parent, const QString &caption) : QFrame(parent), FCaption(caption)
{
    setFrameShape(QFrame::NoFrame);
}

void TBevelPanel::SetBevelOuter(TBevelCut cut)
{
    FOuter = cut;
    updateMargins();
    update();
}

void TBevelPanel::SetBevelInner(TBevelCut cut)
{
    FInner = cut;
    updateMargins();
    update();
}

void TBevelPanel::SetCaption(const QString &caption)
{
    FCaption = caption;
    update();
}

void TBevelPanel::SetChecked(bool checked)
{
    FChecked = checked;
    update();
}

int TBevelPanel::BorderWidth() const
{
    // One pixel per bevel drawn: 0, 1 or 2.
    return (FOuter != TBevelCut::bvNone ? 1 : 0) + (FInner != TBevelCut::bvNone ? 1 : 0);
}

void TBevelPanel::updateMargins()
{
    // Without a layout nothing is set; a layout added later keeps its own margins until the next
    // bevel change.
    if (layout()) {
        const int w = BorderWidth();
        layout()->setContentsMargins(w, w, w, w);
    }
}

void TBevelPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    QRect r = rect();
    // Raised is light at top and left and dark at bottom and right, lowered the reverse; each pass
    // then shrinks r by a pixel, so the inner bevel lies inside the outer and the fill inside
    // both.
    auto bevel = [&](TBevelCut cut) {
        if (cut == TBevelCut::bvNone)
            return;
        const QColor topLeft = cut == TBevelCut::bvRaised ? pal.color(QPalette::Light) : pal.color(QPalette::Dark);
        const QColor bottomRight = cut == TBevelCut::bvRaised ? pal.color(QPalette::Dark) : pal.color(QPalette::Light);
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
    };
    bevel(FOuter);
    bevel(FInner);
    if (FChecked)
        p.fillRect(r, pal.color(QPalette::Highlight));
    if (!FCaption.isEmpty()) {
        p.setPen(pal.color(FChecked ? QPalette::HighlightedText : QPalette::WindowText));
        if (FChecked) {
            QFont bold = font();
            bold.setBold(true);
            p.setFont(bold);
        }
        // Elided in the middle to the room CaptionRect leaves, measured in the painter's font,
        // which is bold when checked.
        p.drawText(CaptionRect(), int(FAlignment), p.fontMetrics().elidedText(FCaption, Qt::ElideMiddle, CaptionRect().width()));
    }
}

QRect TBevelPanel::CaptionRect() const
{
    const int inset = BorderWidth();
    // Two pixels of room at each side besides the bevels: with both bevels on a 100-pixel-wide
    // panel the caption spans x 4 to 95.
    QRect r = rect().adjusted(inset + 2, inset, -inset - 2, -inset);
    // Only a visible direct child whose centre is right of the caption's centre cuts the room,
    // ending it six pixels before that child's left edge.
    for (const QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible() && child->geometry().center().x() > r.center().x())
            r.setRight(std::min(r.right(), child->geometry().left() - 6));
    return r;
}

QString TBevelPanel::ShownCaption() const
{
    QFont f = font();
    f.setBold(FChecked);
    // Measured in the same bold or plain font paintEvent uses, so it matches the text drawn.
    return QFontMetrics(f).elidedText(FCaption, Qt::ElideMiddle, CaptionRect().width());
}

void TBevelPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged off the panel before release is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

void TBevelPanel::enterEvent(QEnterEvent *event)
{
    emit mouseEntered();
    QFrame::enterEvent(event);
}
