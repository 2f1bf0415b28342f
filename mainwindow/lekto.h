#pragma once

#include "browserview.h"
#include "panel.h"
#include "newchapters.h"
#include "resume.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtWidgets/QWidget>

#include <memory>

class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;
class TAutoScroll;
class TBookSaver;
class TDownloadsUi;
class THintLine;
class TFindBar;
class TFullScreenAids;
class TReadingView;
class TChapterTurns;
class TPrinting;
class TFlashMute;
class TLektoHistory;
class TLektoProgImg;
class TImage;
class TListingGuard;
class TPageFocus;
class TReadAloud;
class TZoomKeys;

// The address of the product's discussion forum (toolbar button and start page).
extern const char *const kForumAddress;

// The main window: toolbar, address box, hint line, the main view and the two
// hidden views that swallow pop-ups.
class TFLekto : public QWidget
{
    Q_OBJECT

public:
    // historyFile: the path of the history file ("LektoBookmarks.lkt").
    explicit TFLekto(const QString &historyFile, QWidget *parent = nullptr);
    ~TFLekto() override;

    // Controls, named as in the form layout.
    TBevelPanel *pNavigate, *Panel2, *pTool, *Panel3, *pFull, *pHalf, *Panel7, *pHint, *Panel4, *Panel1, *pads;
    QPushButton *BtnGo2, *BtnGo, *BtnZoom, *Button2, *Button3, *Button4, *Button5, *BtnTieba, *BtnStart, *BtnFull;
    QLineEdit *EdUrl;
    TBrowserView *WB1, *WBx, *WbY;
    QPlainTextEdit *Memo1;
    TImage *picKfw, *picamazon, *pictaobao, *picbaidu, *picmore; // the promotional strip, in pads
    QTimer *Timer1;
    int Timer1Tag = 0; // -1 while a deferred save is armed

    TLektoProgImg *FProg = nullptr;
    std::unique_ptr<TFlashMute> Mute;
    int FZoom = 100;
    bool FIsIE6 = false;
    std::unique_ptr<TLektoHistory> FLektoHis;
    // Whether this window may still write the history file; unset, it may.
    std::function<bool()> MayWriteHistory;

    // Operations used across the program.
    void ScheduleSave();
    void IEOpen(const QString &url);
    void ShowStartPage();
    void ShowReadMe();
    bool RunCommandLink(const QString &url);
    void _ZoomProc(int ZoomValue);
    void ApplyDocZoom();
    bool IsPureMode() const { return pFull->BevelOuter() == TBevelCut::bvLowered; }

    // Handlers, public so that tests can drive them as the controls do.
    void FormCreate();
    void FormClose();
    void BtnGoClick();
    void BtnGo2Click();
    void EdUrlDblClick();
    void BtnNavigate(QObject *sender);
    void BtnStartClick();
    void BtnStartMouseUp(Qt::MouseButton button);
    void BtnZoomClick();
    void BtnTiebaClick();
    void Timer1Timer();
    void pFullClick();
    void pHalfClick();

    // Full-screen reading and the keys (fullscreen.cpp, keys.cpp).
    void BtnFullClick();
    void EnterFullScreen();
    void LeaveFullScreen();
    bool IsFullScreen() const;
    void FormShortCut(int key, bool &Handled);
    // A key pressed while this window is active, before target acts on it;
    // true when the window took it.
    bool KeyPressed(QWidget *target, QKeyEvent *event);
    void picbaiduClick(TImage *sender);
    void picbaiduMouseUp(Qt::MouseButton button);
    void picKfwMouseEnter(TImage *sender);
    void picKfwMouseLeave();

    void WB1BeforeNavigate2(TBrowserView *ASender, TBrowserObject pDisp, QString &URL, int &Flags,
                            QString &TargetFrameName, QByteArray &PostData, QString &Headers, bool &Cancel);
    void WB1DocumentComplete(TBrowserView *ASender, TBrowserObject pDisp, QString &URL);
    void _OnStop(TBrowserView *Sender);
    // Records a completed page in the history, with the links found in it.
    void RecordPage(const QString &url, const QString &title, const TChapterLinks &found);
    void FullNewWindow3(TBrowserView *, TBrowserObject &ppDisp, bool &, quint32, const QString &, const QString &);
    void MaskNewWindow3(TBrowserView *, TBrowserObject &ppDisp, bool &, quint32, const QString &, const QString &);
    void WBxNewWindow3(TBrowserView *, TBrowserObject &ppDisp, bool &, quint32, const QString &, const QString &);
    void WbYNewWindow3(TBrowserView *, TBrowserObject &ppDisp, bool &, quint32, const QString &, const QString &);
    void MaskWbDocumentComplete(TBrowserView *ASender, TBrowserObject pDisp, QString &URL);

    QString HelpText() const;

    // Ends the window's work before its members go: waits for a page being
    // printed, gives up running downloads, and stops the views, so that no
    // engine answer reaches a handler while the window is taken apart.
    void Shutdown();

    // Features beyond the window's own duties: each an object of its own,
    // created and connected in AssembleFeatures (assembly.cpp).
    // resuming a book and the window's placement
    TResume *FResume = nullptr;

    // new-chapter counts
    TNewChapters *FNewChapters = nullptr;

    // the reading view and its settings
    TReadingView *FReadingView = nullptr;

    // chapter keys and fetching ahead
    TChapterTurns *FChapterTurns = nullptr;

    // downloads, printing, and where files went
    TDownloadsUi *FDownloadsUi = nullptr;
    TPrinting *FPrinting = nullptr;

    // find in page
    TFindBar *FFindBar = nullptr;

    // zoom keys
    TZoomKeys *FZoomKeys = nullptr;

    // full-screen aids
    TFullScreenAids *FFullScreenAids = nullptr;

    // the hint line's own words
    THintLine *FHintLine = nullptr;

    // which start page a command was clicked on
    TListingGuard *FListingGuard = nullptr;

    // the page taking the keyboard once loaded
    TPageFocus *FPageFocus = nullptr;

    // a whole book saved to one file
    TBookSaver *FBookSaver = nullptr;

    // reading aloud
    TReadAloud *FReadAloud = nullptr;
    // the page scrolling by itself
    TAutoScroll *FAutoScroll = nullptr;

signals:
    // The main view's page has completed, and the window has taken it in.
    void pageCompleted();
    // The window begins to close (true), or the reader called the close
    // off (false): a start made meanwhile must not be told it was shown.
    void endingChanged(bool ending);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void AssembleFeatures();
    void buildControls();
    void buildStrip();
    void configureViews();
    // Our own pages' face, and the start page's shape at any size and length.
    void StyleOwnPages();
    // The help page's lines, as Memo1 holds them.
    static QString HelpLines();
    void ReloadAfterSwitch();
    bool CommandTrusted(int flags) const;
    void setHint(const QString &text);
    void SaveHistory(bool closing);
    void InstallKeys();
    void focusPageAfterBorderChange();
    void ShowShownPage();

    QString SideFile(const QString &name) const;

    QString FHistoryFile;
    bool FClosed = false;
    QString FLastSaveError; // the save failure last reported
    QRect FSaveBounds;      // the window's bounds before full-screen reading
    bool FSaveMaximized = false;
    bool FShowsStartPage = false; // the start page is (being) shown
    // An own document that 后退, 前进 or 刷新 brings back is made afresh
    // before the engine asks for it: it would show the lists as they were.
    void OwnPageRevisited(quint64 serial);
    QString StartPageHtml() const;
    QString ReadMeHtml() const;
    bool FShutDown = false;
};

// The main window, reachable program-wide once created.
extern TFLekto *FLekto;
