#pragma once

#include "browserview.h"
#include "panel.h"
#include "contentslist.h"
#include "readingplaces.h"
#include "updatechecker.h"
#include "updatestore.h"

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
class TReadingPanel;
class TDownloadsUi;
class THintLine;
class TFindBar;
class TFlashMute;
class TLektoHistory;
class TLektoProgImg;
class TImage;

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
    // One step of the zoom keys and the wheel: in (> 0), out (< 0), or
    // back to 100 % (0).
    void ZoomBy(int direction);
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
    // In full-screen reading the page begins below the clock while the clock
    // sits at the top edge, so it never covers the page's first line; and a
    // load that runs is shown by a thin bar over the top of the page.
    void PlaceClockBand();
    void ShowLoadBar(int percent);
    QWidget *FLoadBar = nullptr;
    void FormShortCut(int key, bool &Handled);
    // A key pressed while this window is active, before target acts on it;
    // true when the window took it.
    bool KeyPressed(QWidget *target, QKeyEvent *event);
    // Turning chapters with ← and →, and the next chapter fetched ahead in
    // pure mode (chapterkeys.cpp).
    void TurnChapter(TChapterDirection direction);
    void ChapterPageComplete();
    bool FChapterPrefetch = true;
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

    // Downloads, find in page and printing (downloads.cpp, keys.cpp, printing.cpp).
    TFindBar *FFindBar = nullptr;
    void PrintPage();

    // The reading view (readingview.cpp): F9 turns it on and off, Shift+F9
    // goes to the next theme; the settings are kept in "Lekto.ini", the
    // reader's rules for text adverts in a file beside the history.
    Reading::TSettings FReading;
    QToolButton *BtnReading = nullptr; // the view's corner: its settings
    TReadingPanel *FReadingPanel = nullptr;
    void ToggleReadingView();
    void NextReadingTheme();
    void SetReadingStyle(const Reading::TStyle &style);
    void ShowReadingPanel();
    void SaveReadingSettings();
    // The window's own controls in the colours of the theme (dark at night).
    void ApplyWindowTheme();
    // Reads the reader's rules again when the file has changed; a rule that
    // does not compile is said, once, and the others hold.
    void RefreshReadingRules();
    QString ReadingRulesFile() const;

    // Coming back as it was left (resume.cpp): the place inside each book's
    // last page, and the window's bounds ("Lekto.ini", beside the history).
    TReadingPlaces FPlaces;
    void RememberPlace(const THtmlDocument2 &doc, double ratio);
    void SaveWindowPlacement();
    // Shows the window as it was left (maximized the first time).
    void ShowWithSavedPlacement();
    bool IsPrinting() const { return FPrinting; }
    // Ends the window's work before its members go: waits for a page being
    // printed, gives up running downloads, and stops the views, so that no
    // engine answer reaches a handler while the window is taken apart.
    void Shutdown();

    // New chapters of the books in the history (newchapters.cpp): contents
    // pages asked in the background, counts shown on the start page.
    static constexpr qint64 kCheckEveryMs = 30 * 60 * 1000;
    static constexpr int kMostBooksAsked = 500; // in one look
    // Off in "Lekto.ini" ([newChapters] check=false): no site is asked.
    bool FChecksNewChapters = true;
    TUpdateStore FUpdates;
    TUpdateChecker *FUpdateChecker = nullptr;
    // Asks for the contents of every book due (all of them when now).
    void CheckNewChapters(bool now);
    void NewChaptersAnswered(const TUpdateChecker::TAnswer &answer);

    // Features beyond the window's own duties: each an object of its own,
    // created and connected in AssembleFeatures (assembly.cpp).
    // resuming a book and the window's placement

    // new-chapter counts

    // the reading view and its settings

    // chapter keys and fetching ahead

    // downloads, printing, and where files went
    TDownloadsUi *FDownloadsUi = nullptr;

    // find in page

    // zoom keys

    // full-screen aids

    // the hint line's own words
    THintLine *FHintLine = nullptr;

signals:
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
    void ReloadAfterSwitch();
    bool CommandTrusted(int flags) const;
    void setHint(const QString &text);
    void SaveHistory(bool closing);
    void InstallKeys();
    void focusPageAfterBorderChange();
    void FindBarCreate();
    void ShowShownPage();
    void ReadingViewCreate();
    void ReadingOutcome(TReadingOutcome outcome);
    void placeReadingButton();
    QDateTime FRulesStamp;
    qint64 FRulesSize = -1;

    // The page takes the keyboard when it has loaded, unless the reader went
    // to the address box while it loaded.
    void GivePageTheKeys();
    QString SideFile(const QString &name) const;
    void LoadReadingPlaces();
    void SaveReadingPlaces();
    void ResumePlaceIfAsked();
    QString FResumeAddress; // a book's last page, opened from the start page
    quint64 FAddressFocusSerial = 0; // counts the address box's gaining the focus
    quint64 FAddressFocusAtNavigation = 0;

    QString FHistoryFile;
    bool FClosed = false;
    QString FLastSaveError; // the save failure last reported
    QRect FSaveBounds;      // the window's bounds before full-screen reading
    bool FSaveMaximized = false;
    struct {
        QString document; // the document a turn was asked of
        QUrl to;
    } FLastTurn;
    // Each book's contents page as its chapters link to it, this session.
    QHash<QString, QUrl> FContentsOf;
    // Contents pages being read off the window's thread, and the books that
    // got chapters since 检查更新 (-1: it was not asked).
    int FContentsParsing = 0, FRoundGrown = -1;
    void ContentsParsed(const TUpdateChecker::TAnswer &answer, const ContentsList::TKept &kept);
    void CountNewChapters(const QString &book, int grown);
    void NewChaptersRoundEnded();
    bool FShowsStartPage = false; // the start page is (being) shown
    // A command of the start page names its entry by position, which holds
    // only in the listing it was clicked on: the start page asked for last,
    // with the lists as they were when it was made.
    struct TListingStamp {
        quint64 page = 0;       // the own document's serial
        quint64 generation = 0; // the history's
    };
    TListingStamp FStartPageStamp;
    QSet<quint64> FReadMePages; // own documents that showed the help
    TListingStamp ShownListing() const;
    bool IsCurrentListing(const TListingStamp &clicked) const;
    // An own document that 后退, 前进 or 刷新 brings back is made afresh
    // before the engine asks for it: it would show the lists as they were.
    void OwnPageRevisited(quint64 serial);
    QString StartPageHtml() const;
    QString ReadMeHtml() const;
    void DropUpdateChecker();
    void LoadNewChapterStore();
    void SaveNewChapterStore();
    void StartPageComplete();
    // The counts known, into the start page shown (every book when book is empty).
    void ShowNewChapterCounts(const QString &book = QString(), bool markedUnread = false);
    bool FPrinting = false;
    bool FShutDown = false;
    // How long the end waits for a page being printed: the engine cannot be
    // stopped while it prints, and the page must outlive its printing.
    static constexpr int kPrintWaitMs = 60000;
    QTimer *FLoadBarCheck = nullptr;      // the bar goes when the load has gone, however it went
    static constexpr int kClockBandSnap = 2; // the clock this near the top edge sits in its band
    static constexpr int kLoadBarHeight = 3;
};

// The main window, reachable program-wide once created.
extern TFLekto *FLekto;
