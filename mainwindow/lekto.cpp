/*
 * Builds the main window and runs its life. The constructor lays out the controls, wires the three
 * browser views' handlers, installs the key router, and then creates the history and the feature
 * objects. A close the reader starts may be refused while downloads or a book save are running;
 * otherwise FormClose saves the reading place, the settings and the history once. The destructor
 * then calls Shutdown, which stops reading aloud, printing, the timer and the views before the
 * members go.
 */
#include "lekto.h"

#include "autoscroll.h"
#include "booksaver.h"
#include "chapterturns.h"
#include "commandlink.h"
#include "dialogs.h"
#include "downloadsui.h"
#include "forms.h"
#include "fullscreenaids.h"
#include "hintline.h"
#include "lektohistory.h"
#include "lektolinks.h"
#include "lektoprog.h"
#include "printing.h"
#include "readaloud.h"
#include "strip.h"
#include "lektotimer.h"
#include "readingview.h"
#include "uifont.h"
#include "wbzoom.h"
#include "webvoice.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

// The destructor clears this global only while it still points to the window being destroyed.
TFLekto *FLekto = nullptr;
TWBZoom *WBZoom = nullptr;
TLektoTimer *LektoTimer = nullptr;
TFLektoLinks *FLektoLinks = nullptr;

// No forum yet: a neutral placeholder until the product has one.
const char *const kForumAddress = "http://forum.example.com/lekto";

namespace {

// The width is always fixed. With no height given, the button stretches vertically to fill its
// row, so Panel3's buttons take the row's 25 pixels, while makeButton(pNavigate, ..., 60, 50)
// gives a fixed 60 by 50.
QPushButton *makeButton(QWidget *parent, const QString &caption, int width, int height = -1)
{
    auto *b = new QPushButton(caption, parent);
    b->setFixedWidth(width);
    if (height > 0)
        b->setFixedHeight(height);
    else
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return b;
}

// A fixed-width panel that only keeps a gap in a row: 10 pixels after the zoom button and 7 before
// the last button.
TBevelPanel *makeSpacer(QWidget *parent, int width)
{
    auto *p = new TBevelPanel(parent);
    p->setFixedWidth(width);
    return p;
}

// Creates a layout on the widget with no margins or spacing, so nested panels sit edge to edge.
template <class L>
L *flatLayout(QWidget *on)
{
    auto *l = new L(on);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return l;
}

} // namespace

// Order matters. The views must exist before configureViews sets their handlers. Those handlers
// test the feature pointers for null because FormCreate creates the features last.
TFLekto::TFLekto(const QString &historyFile, QWidget *parent) : QWidget(parent), FHistoryFile(historyFile)
{
    // The font database is read here, on this thread, when the toolbar's
    // first text needs it. Reading it on another thread while this one
    // started the engine crashed now and then: fontconfig reads the
    // environment while the engine's start writes to it.
    buildControls();
    configureViews();
    InstallKeys();
    FormCreate();
}

TFLekto::~TFLekto()
{
    // Shutdown returns at once if it has already run, so an earlier call does no harm here.
    Shutdown();
    if (FLekto == this)
        FLekto = nullptr;
}

void TFLekto::buildControls()
{
    setFont(UiFont(11));
    setWindowTitle(QString());
    // Centres the window on the primary screen's available area; with no primary screen it keeps
    // its default position.
    resize(859, 591);
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());

    // The main view first: creating it starts the engine.
    Panel1 = new TBevelPanel(this);
    WB1 = new TBrowserView(Panel1);

    auto *main = flatLayout<QVBoxLayout>(this);

    pNavigate = new TBevelPanel(this);
    pNavigate->setFixedHeight(50);
    pNavigate->resize(859, 50);
    main->addWidget(pNavigate);
    auto *nav = flatLayout<QHBoxLayout>(pNavigate);

    Panel2 = new TBevelPanel(pNavigate);
    nav->addWidget(Panel2, 1);
    auto *p2 = flatLayout<QVBoxLayout>(Panel2);

    pTool = new TBevelPanel(Panel2);
    pTool->setFixedHeight(25);
    p2->addWidget(pTool);
    auto *tool = flatLayout<QHBoxLayout>(pTool);
    pTool->SetBevelOuter(TBevelCut::bvRaised);
    BtnGo2 = makeButton(pTool, QStringLiteral("粘贴打开"), 75);
    EdUrl = new QLineEdit(pTool);
    EdUrl->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    BtnGo = makeButton(pTool, QStringLiteral("打开"), 60);
    tool->addWidget(BtnGo2);
    tool->addWidget(EdUrl, 1);
    tool->addWidget(BtnGo);

    Panel3 = new TBevelPanel(Panel2);
    Panel3->setFixedHeight(25);
    p2->addWidget(Panel3);
    p2->addStretch(1);
    auto *row = flatLayout<QHBoxLayout>(Panel3);
    pFull = new TBevelPanel(Panel3, QStringLiteral("纯净模式"));
    pFull->setFixedWidth(80);
    pFull->SetBevelInner(TBevelCut::bvLowered);
    pFull->SetBevelOuter(TBevelCut::bvLowered);
    pFull->SetChecked(true);
    pHalf = new TBevelPanel(Panel3, QStringLiteral("半纯净模式"));
    pHalf->setFixedWidth(80);
    pHalf->SetBevelInner(TBevelCut::bvRaised);
    pHalf->SetBevelOuter(TBevelCut::bvRaised);
    BtnZoom = makeButton(Panel3, QStringLiteral("缩放"), 55);
    Panel7 = makeSpacer(Panel3, 10);
    pHint = new TBevelPanel(Panel3);
    pHint->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Button3 = makeButton(Panel3, QStringLiteral("后退"), 45);
    Button4 = makeButton(Panel3, QStringLiteral("停止"), 45);
    Button5 = makeButton(Panel3, QStringLiteral("刷新"), 45);
    Button2 = makeButton(Panel3, QStringLiteral("前进"), 45);
    Panel4 = makeSpacer(Panel3, 7);
    BtnTieba = makeButton(Panel3, QStringLiteral("Mavent贴吧"), 80);
    // The hint panel, added with stretch 1, takes whatever width the fixed-width items leave in
    // the row.
    for (QWidget *w : std::initializer_list<QWidget *>{pFull, pHalf, BtnZoom, Panel7})
        row->addWidget(w);
    row->addWidget(pHint, 1);
    for (QWidget *w : std::initializer_list<QWidget *>{Button3, Button4, Button5, Button2, Panel4, BtnTieba})
        row->addWidget(w);
    // The tags do not follow the layout order: Button5, laid out before Button2, gets 3 and
    // Button2 gets 2. BtnNavigate receives the clicked button itself as its sender.
    Button3->setProperty("tag", 0);
    Button4->setProperty("tag", 1);
    Button2->setProperty("tag", 2);
    Button5->setProperty("tag", 3);

    BtnStart = makeButton(pNavigate, QStringLiteral("起始页"), 60, 50);
    BtnFull = makeButton(pNavigate, QStringLiteral("全屏"), 65, 50);
    nav->addWidget(BtnStart);
    nav->addWidget(BtnFull);

    main->addWidget(Panel1, 1);
    auto *area = flatLayout<QVBoxLayout>(Panel1);
    pads = new TBevelPanel(Panel1);
    pads->setFixedHeight(100);
    pads->setToolTip(QStringLiteral("右击可隐藏。"));
    area->addWidget(pads);
    buildStrip();
    area->addWidget(WB1, 1);
    // Not placed in a layout: the help text sits hidden at a fixed position over the page area
    // until it is shown.
    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setGeometry(98, 109, 696, 428);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVisible(false);
    Memo1->setPlainText(HelpLines());

    // The two extra views have no layout and only a fixed 100 by 100 geometry, and FormCreate
    // hides them.
    WBx = new TBrowserView(this);
    WBx->setGeometry(0, 53, 100, 100);
    WbY = new TBrowserView(this);
    WbY->setGeometry(0, 141, 100, 100);

    // Repeats every 20 000 ms (20 s) until FormClose or Shutdown stops it.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(false);
    Timer1->setInterval(20000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // Hints reach the reader through the hint line, not as tooltips.
    connect(BtnGo, &QPushButton::clicked, this, [this] { Dialogs::guarded([this] { BtnGoClick(); }); });
    connect(BtnGo2, &QPushButton::clicked, this, [this] { Dialogs::guarded([this] { BtnGo2Click(); }); });
    // Return in the address box clicks BtnGo, so it takes the same guarded path as a mouse click.
    connect(EdUrl, &QLineEdit::returnPressed, BtnGo, &QPushButton::click);
    // The four navigation buttons share one handler, which tells them apart by the button passed
    // to it.
    for (QPushButton *b : {Button2, Button3, Button4, Button5})
        connect(b, &QPushButton::clicked, this, [this, b] { Dialogs::guarded([this, b] { BtnNavigate(b); }); });
    connect(BtnStart, &QPushButton::clicked, this, [this] { Dialogs::guarded([this] { BtnStartClick(); }); });
    connect(BtnFull, &QPushButton::clicked, this, [this] { Dialogs::guarded([this] { BtnFullClick(); }); });
    connect(BtnZoom, &QPushButton::clicked, this, [this] { Dialogs::guarded([this] { BtnZoomClick(); }); });
    connect(BtnTieba, &QPushButton::clicked, this, [this] { Dialogs::guarded([this] { BtnTiebaClick(); }); });
    connect(pFull, &TBevelPanel::clicked, this, [this] { Dialogs::guarded([this] { pFullClick(); }); });
    connect(pHalf, &TBevelPanel::clicked, this, [this] { Dialogs::guarded([this] { pHalfClick(); }); });
    connect(pFull, &TBevelPanel::mouseEntered, this,
            [this] { setHint(QStringLiteral("纯净模式：阻止网页的所有广告，不显示图片。")); });
    connect(pHalf, &TBevelPanel::mouseEntered, this,
            [this] { setHint(QStringLiteral("半纯净模式：允许图片，允许脚本，允许Flash。禁止一切弹窗。")); });
    // Routes these four controls' events through this window's eventFilter, for their hints, the
    // start button's mouse-up and the address box's double-click.
    for (QObject *o : std::initializer_list<QObject *>{BtnGo2, BtnZoom, BtnStart, EdUrl})
        o->installEventFilter(this);

    // Tab runs from BtnFull through the toolbar to the start button and ends in the page.
    setTabOrder(BtnFull, BtnGo2);
    setTabOrder(BtnGo2, BtnGo);
    setTabOrder(BtnGo, EdUrl);
    setTabOrder(EdUrl, BtnZoom);
    setTabOrder(BtnZoom, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Button4);
    setTabOrder(Button4, Button5);
    setTabOrder(Button5, BtnTieba);
    setTabOrder(BtnTieba, BtnStart);
    setTabOrder(BtnStart, WB1);
    BtnGo2->setFocus();
}

void TFLekto::configureViews()
{
    // All three views get the same download and interface options, and Ctrl+N is disabled in each.
    for (TBrowserView *v : {WB1, WBx, WbY}) {
        v->SetDownloadOptions(configuredDownloadOptions());
        v->SetUserInterfaceOptions({TUserInterfaceOption::EnablesFormsAutoComplete, TUserInterfaceOption::EnableThemes});
        v->SetDisableCtrlShortcuts(QStringLiteral("N"));
    }
    // Only WbY is made non-silent here; FormCreate later makes WB1 silent.
    WbY->SetSilent(false);
    WB1->SetWordSearch(QString::fromLatin1(kStripSearchPrefix));
    StyleOwnPages();

    // Handlers take their arguments by reference: what they write (Cancel,
    // ppDisp) is what the view sees.
    WB1->OnBeforeNavigate2 = [this](auto &&...a) { WB1BeforeNavigate2(std::forward<decltype(a)>(a)...); };
    // Frames complete too. Only when d is the top-level document do the chapter turns, the
    // pageCompleted signal and auto-scroll hear of it, and in that order.
    WB1->OnDocumentComplete = [this](TBrowserView *v, TBrowserObject d, QString &u) {
        WB1DocumentComplete(v, d, u);
        if (d == WB1->Application() && FChapterTurns)
            FChapterTurns->PageComplete();
        if (d == WB1->Application())
            emit pageCompleted();
        if (d == WB1->Application() && FAutoScroll)
            FAutoScroll->PageShown();
    };
    // A stopped load also counts as a shown page for auto-scroll.
    WB1->OnStop = [this](TBrowserView *v) {
        _OnStop(v);
        if (FAutoScroll)
            FAutoScroll->PageShown();
    };
    // A running download's progress comes back once the pointer leaves a link.
    WB1->OnStatusTextChange = [this](TBrowserView *, const QString &text) {
        if (FHintLine)
            FHintLine->StatusTextChange(text);
    };
    WB1->OnTitleChange = [this](TBrowserView *, const QString &text) { setWindowTitle(text); };
    // The percentage is computed only when max is positive, which avoids a division by zero: 30 of
    // 120 gives 25.
    WB1->OnProgressChange = [this](TBrowserView *, int progress, int max) {
        if (FProg)
            FProg->ProgressBy(max, progress);
        if (max > 0 && FFullScreenAids)
            FFullScreenAids->Progress(progress * 100 / max);
    };
    // The zoom box is about the page shown: when the page goes, so does the box.
    connect(WB1, &TBrowserView::navigationBegun, this, [this] {
        // Closes the box the same way Esc does in the key handling.
        if (WBZoom && WBZoom->isVisible())
            WBZoom->Button2Click();
    });
    // Synchronous: the page is made before the engine asks for it.
    connect(WB1, &TBrowserView::ownDocumentRevisited, this,
            [this](quint64 serial) { Dialogs::guarded([&] { OwnPageRevisited(serial); }); }, Qt::DirectConnection);
    // Each view gets its own new-window handler, but the two hidden views share one
    // document-complete handler.
    WB1->OnNewWindow3 = [this](auto &&...a) { FullNewWindow3(std::forward<decltype(a)>(a)...); };
    WBx->OnNewWindow3 = [this](auto &&...a) { WBxNewWindow3(std::forward<decltype(a)>(a)...); };
    WbY->OnNewWindow3 = [this](auto &&...a) { WbYNewWindow3(std::forward<decltype(a)>(a)...); };
    WBx->OnDocumentComplete = [this](auto &&...a) { MaskWbDocumentComplete(std::forward<decltype(a)>(a)...); };
    WbY->OnDocumentComplete = [this](auto &&...a) { MaskWbDocumentComplete(std::forward<decltype(a)>(a)...); };
}

void TFLekto::FormCreate()
{
    // The history reports problems through a message box and asks for a note's name through a text
    // dialog.
    FLektoHis = std::make_unique<TLektoHistory>(
        FHistoryFile, [](const QString &caption, const QString &text) { Dialogs::showMessage(caption, text); });
    FLektoHis->SetNoteInput([](const QString &proposed) {
        return Dialogs::inputText(QStringLiteral("简单备注"), QStringLiteral("输入简注名称："), proposed);
    });
    WBx->SetVisible(false);
    WbY->SetVisible(false);
    // Creates FResume, FNewChapters and the other features; it must run before the calls below
    // that use them.
    AssembleFeatures();
    FProg = new TLektoProgImg(pNavigate);
    // Inserted at index 0, so the progress image sits left of the toolbar panels.
    static_cast<QBoxLayout *>(pNavigate->layout())->insertWidget(0, FProg);
    Mute = std::make_unique<TFlashMute>();
    // Every view is registered, so muting reaches all three.
    for (TBrowserView *v : {WB1, WBx, WbY})
        Mute->AddTarget([v](bool mute) { v->SetAudioMuted(mute); });
    WB1->SetSilent(true);
    FResume->LoadReadingPlaces();
    FNewChapters->LoadNewChapterStore();
    // Comes after the reading places and the new-chapter store are loaded.
    ShowStartPage();
    FZoom = 100;
    FIsIE6 = IsOldIE();
}

void TFLekto::FormClose()
{
    // Runs only once, however many close events arrive.
    if (FClosed)
        return;
    FClosed = true;
    Timer1->stop();
    // No answer changes a read mark after the last save.
    FNewChapters->DropUpdateChecker();
    // With no document loaded, no reading place is remembered.
    if (const THtmlDocument2 *doc = WB1->Doc2())
        FResume->RememberPlace(*doc, WB1->ScrollRatio());
    Dialogs::guarded([this] { FResume->SaveWindowPlacement(IsFullScreen(), FSaveBounds, FSaveMaximized); });
    Dialogs::guarded([this] { FReadingView->SaveSettings(); });
    // The history is saved last, after the place and the settings.
    SaveHistory(true);
}

void TFLekto::Shutdown()
{
    if (FShutDown)
        return;
    FShutDown = true;
    if (FReadAloud)
        FReadAloud->Shutdown();
    // Waits for printing to finish before the views below are stopped.
    if (FPrinting)
        FPrinting->WaitUntilPrinted();
    Timer1->stop();
    // No answer of a site reaches the window from here on.
    FNewChapters->DropUpdateChecker();
    for (TBrowserView *v : {WB1, WBx, WbY})
        v->Shutdown();
    // What has not arrived is given up and its part file removed, now, while
    // the engine still runs.
    if (FDownloadsUi)
        FDownloadsUi->Shutdown();
    if (FBookSaver)
        FBookSaver->Shutdown();
}

// Resolves name in the history file's directory: a history at /d/LektoBookmarks.lkt and the name
// x.txt give /d/x.txt.
QString TFLekto::SideFile(const QString &name) const
{
    return QFileInfo(FHistoryFile).dir().filePath(name);
}

void TFLekto::closeEvent(QCloseEvent *event)
{
    // Only the reader's own close asks; an end the session or a signal
    // asks for goes through as before.
    emit endingChanged(true);
    // Only a spontaneous close can be refused. If either the downloads or the book saver says no,
    // the close is ignored and false is emitted, undoing the true emitted above.
    if (event->spontaneous()
        && ((FDownloadsUi && !FDownloadsUi->MayClose()) || (FBookSaver && !FBookSaver->MayClose()))) {
        event->ignore();
        emit endingChanged(false);
        return;
    }
    // Saves before the event is accepted; Shutdown is left to the destructor.
    FormClose();
    event->accept();
}

bool TFLekto::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        if (watched == BtnGo2)
            setHint(QStringLiteral("粘贴打开：粘贴已复制的网址，并打开网页。"));
        else if (watched == BtnZoom)
            setHint(QStringLiteral("缩放：放大或缩小网页。"));
        else if (watched == BtnStart)
            setHint(QStringLiteral("右击起始页，可弹出自定义链接窗口。"));
    } else if (event->type() == QEvent::MouseButtonRelease && watched == BtnStart) {
        // Any released mouse button is passed on; BtnStartMouseUp decides which one counts.
        BtnStartMouseUp(static_cast<QMouseEvent *>(event)->button());
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == EdUrl) {
        QTimer::singleShot(0, this, [this] { EdUrlDblClick(); }); // after the edit box's own word selection
    }
    // Never swallows the event, so the watched controls still get their own clicks and selection.
    return QWidget::eventFilter(watched, event);
}

bool TFLekto::focusNextPrevChild(bool next)
{
    // A control with the keyboard that is hidden (the toolbar on entering
    // full-screen reading, a button of the hint line, the find bar) hands
    // the keyboard on as Tab would; the engine takes a Tab into the page to
    // the page's first link or field, scrolling the page back to its top.
    // The page is given the keyboard instead, where the reader is in it.
    if (const QWidget *focus = focusWidget(); focus && !focus->isVisible() && WB1 && WB1->isVisible()) {
        WB1->SetFocus();
        // If the page did not take the keyboard, the focus falls back to the ordinary Tab order.
        if (focusWidget() != focus)
            return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void TFLekto::setHint(const QString &text)
{
    pHint->SetCaption(text);
    // The downloads interface is told after each change of the hint.
    if (FDownloadsUi)
        FDownloadsUi->HintChanged();
}

