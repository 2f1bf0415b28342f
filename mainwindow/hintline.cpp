#include "hintline.h"

#include "browserview.h"
#include "commandlink.h"
#include "dialogs.h"
#include "panel.h"

#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QPushButton>

namespace {

// The hint line's word on a site that takes the connection and sends nothing.
QString notAnsweringWord(const QUrl &url)
{
    return QStringLiteral("网站没有响应（%1），仍在等待…").arg(url.host());
}

} // namespace

THintLine::THintLine(TBrowserView &view, TBevelPanel &line, THintLineRest &rest, QObject *parent)
    : QObject(parent), FView(view), FLine(line), FRest(rest)
{
    FPassingHintTimer = new QTimer(this);
    FPassingHintTimer->setSingleShot(true);
    FPassingHintTimer->setInterval(2500);
    connect(FPassingHintTimer, &QTimer::timeout, this, [this] {
        if (FLine.Caption() == FPassingHint)
            LineFreed();
    });

    // 重试 for a site that does not answer, on the hint line beside the
    // downloads' buttons; 停止 ends the wait as before.
    auto *retry = new QPushButton(QStringLiteral("重试"), &FLine);
    retry->setFixedWidth(40);
    retry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    retry->setObjectName(QStringLiteral("BtnRetry"));
    retry->hide();
    FLine.layout()->addWidget(retry);
    connect(retry, &QPushButton::clicked, this, [this] { Dialogs::guarded([this] { FView.AnswerWatch().RetryNotAnswering(); }); });
    connect(&FView.AnswerWatch(), &TAnswerWatch::siteNotAnswering, this, [this, retry](const QUrl &url) {
        retry->setToolTip(QStringLiteral("重新打开 ") + url.toString());
        retry->show();
        emit hint(notAnsweringWord(url));
    });
    connect(&FView.AnswerWatch(), &TAnswerWatch::siteNotAnsweringEnded, this, [this, retry](const QUrl &url) {
        retry->hide();
        if (FLine.Caption() == notAnsweringWord(url))
            LineFreed();
    });
}

void THintLine::ShowPassingHint(const QString &text)
{
    FPassingHint = text;
    emit hint(text);
    FPassingHintTimer->start();
}

void THintLine::StatusTextChange(const QString &text)
{
    // Our own commands and documents have addresses the reader never needs
    // to read ("rc:gengxin"): the line says nothing for them.
    if (!text.isEmpty() && ParseCommandLink(text).kind == TCommandKind::NotCommand
        && !text.startsWith(QLatin1String("lekto:"))) {
        emit hint(text);
        FHoverHint = text;
        return;
    }
    LineFreed();
    // A link passed over while a site does not answer: the word comes back.
    if (text.isEmpty() && !FView.AnswerWatch().NotAnsweringUrl().isEmpty() && !FPassingHintTimer->isActive() && !FRest.HoldsLine())
        emit hint(notAnsweringWord(FView.AnswerWatch().NotAnsweringUrl()));
}

void THintLine::LineFreed()
{
    FHoverHint.clear();
    // The pointer has left a link: a passing word (the zoom, the mode)
    // keeps its moment; then a running download's progress comes back, or
    // else the word on the file saved last, with its button.
    if (FPassingHintTimer->isActive()) {
        emit hint(FPassingHint);
        return;
    }
    FRest.SayAtRest();
}

void THintLine::ForgetHoverHint()
{
    if (!FHoverHint.isEmpty() && FLine.Caption() == FHoverHint)
        LineFreed();
}

void THintLine::AddressNotOpened(const QString &url)
{
    // The clipboard is the reader's (it may hold a book's address they mean
    // to paste): the address is copied only when they ask, with the button
    // beside the line.
    emit hint(QStringLiteral("无法用系统浏览器打开：") + url);
    // In full-screen reading (a tile of F4's board) the hint line is
    // hidden: the note over the page says it.
    emit fullScreenNote(QStringLiteral("无法用系统浏览器打开：") + url);
    FUncopiedAddress = url;
    if (!BtnCopyAddress) {
        BtnCopyAddress = new QPushButton(QStringLiteral("复制网址"), &FLine);
        BtnCopyAddress->setFixedWidth(72);
        BtnCopyAddress->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        BtnCopyAddress->setFocusPolicy(Qt::NoFocus);
        if (auto *line = qobject_cast<QBoxLayout *>(FLine.layout()))
            line->insertWidget(1, BtnCopyAddress);
        connect(BtnCopyAddress, &QPushButton::clicked, this, [this] {
            QGuiApplication::clipboard()->setText(FUncopiedAddress);
            BtnCopyAddress->hide();
            ShowPassingHint(QStringLiteral("网址已复制：") + FUncopiedAddress);
        });
    }
    BtnCopyAddress->show();
}

void THintLine::ForgetUncopiedAddress()
{
    if (BtnCopyAddress)
        BtnCopyAddress->hide();
    FUncopiedAddress.clear();
}
