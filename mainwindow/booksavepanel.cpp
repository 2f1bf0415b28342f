/*
 * Shows a save's progress or its end as a strip laid over the foot of the page area. ShowWork
 * shows the text, a bar and the cancel button; ShowEnd hides the bar and detail and shows the
 * buttons it is asked for. Both set the strip to full width at its size-hint height, against the
 * bottom edge, and raise it above the page. While it is visible, resizes of the page area place it
 * again. Clicks go out as signals, except close, which only hides it.
 */
#include "booksavepanel.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

TBookSavePanel::TBookSavePanel(QWidget &pageArea) : QFrame(&pageArea)
{
    setObjectName(QStringLiteral("bookSavePanel"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    auto *top = new QHBoxLayout;
    LbWhat = new QLabel(this);
    LbWhat->setTextFormat(Qt::PlainText);
    Bar = new QProgressBar(this);
    Bar->setFormat(QStringLiteral("%v/%m"));
    Bar->setMinimumWidth(160);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnFolder = new QPushButton(QStringLiteral("打开文件夹"), this);
    BtnRetry = new QPushButton(QStringLiteral("重试失败章节"), this);
    BtnClose = new QPushButton(QStringLiteral("关闭"), this);
    for (QPushButton *b : {BtnCancel, BtnFolder, BtnRetry, BtnClose})
        b->setFocusPolicy(Qt::TabFocus); // the page keeps the keyboard
    top->addWidget(LbWhat, 1);
    top->addWidget(Bar);
    top->addWidget(BtnCancel);
    top->addWidget(BtnFolder);
    top->addWidget(BtnRetry);
    top->addWidget(BtnClose);
    layout->addLayout(top);
    LbDetail = new QLabel(this);
    LbDetail->setTextFormat(Qt::PlainText);
    layout->addWidget(LbDetail);
    connect(BtnCancel, &QPushButton::clicked, this, &TBookSavePanel::cancelClicked);
    connect(BtnFolder, &QPushButton::clicked, this, &TBookSavePanel::folderClicked);
    connect(BtnRetry, &QPushButton::clicked, this, &TBookSavePanel::retryClicked);
    connect(BtnClose, &QPushButton::clicked, this, &QWidget::hide);
    // The filter goes on the page area so that its resizes reach eventFilter.
    pageArea.installEventFilter(this);
    hide();
}

void TBookSavePanel::ShowWork(const QString &what, int done, int all, const QString &detail)
{
    LbWhat->setText(what);
    // Nothing counted yet (the contents being read): a bar that only moves.
    Bar->setRange(0, std::max(all, 0));
    // When all is zero or less, the value is left as it was, so the range 0..0 stays a busy bar.
    if (all > 0)
        Bar->setValue(std::clamp(done, 0, all));
    Bar->show();
    LbDetail->setText(detail);
    LbDetail->setVisible(!detail.isEmpty());
    BtnCancel->show();
    BtnFolder->hide();
    BtnRetry->hide();
    BtnClose->hide();
    place();
    show();
    raise();
}

void TBookSavePanel::ShowEnd(const QString &words, bool offerFolder, bool offerRetry)
{
    LbWhat->setText(words);
    Bar->hide();
    LbDetail->hide();
    BtnCancel->hide();
    BtnFolder->setVisible(offerFolder);
    BtnRetry->setVisible(offerRetry);
    BtnClose->show();
    place();
    show();
    raise();
}

bool TBookSavePanel::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden strip is skipped, because ShowWork and ShowEnd place it themselves before showing
    // it.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    // The event always goes on to the page area; none is swallowed here.
    return QFrame::eventFilter(watched, event);
}

void TBookSavePanel::place()
{
    QWidget *area = parentWidget();
    const int h = sizeHint().height();
    // For example, an 800×600 area with a hint height of 40 gives (0, 560, 800, 40).
    setGeometry(0, area->height() - h, area->width(), h);
}
