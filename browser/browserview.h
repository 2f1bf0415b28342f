#pragma once

#include "answerwatch.h"
#include "chapterlinks.h"
#include "downloadoptions.h"
#include "hostoptions.h"
#include "viewchapters.h"
#include "viewencodings.h"
#include "viewfind.h"
#include "viewprint.h"
#include "viewreading.h"
#include "viewspeech.h"
#include "viewscroll.h"

#include <QtCore/QHash>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>

#include <functional>
#include <optional>

class QWebEngineProfile;
class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class TBrowserPage;

// The object that stands for "a browser": the main frame of a view is its page;
// every frame inside it is represented by one separate object, so that the
// top-level test (pDisp == view->Application()) tells the two apart.
using TBrowserObject = QObject *;

// What the rest of the program may read of the current document.
struct THtmlDocument2 {
    QString URL;   // "about:blank" for documents shown with LoadFromString; percent-encoded
    QString title; // the document's own <title>, empty when it has none
    bool IsErrorPage = false; // Lekto's page saying that URL could not be opened
    // Its chapter links and what tells its book's contents page, as found
    // when it completed or stopped; page empty when they were not found.
    TChapterLinks chapter;
};

// Flags passed with OnBeforeNavigate2: the engine's navigation type in the low
// byte, and kNavFromHost when the navigation was started by Navigate/Navigate2
// (that is, by the program or the reader, never by a page).
constexpr int kNavTypeMask = 0xff;
constexpr int kNavFromHost = 0x100;
// The navigation types the window tells apart, as the low byte carries them.
constexpr int kNavLinkClicked = QWebEnginePage::NavigationTypeLinkClicked;
constexpr int kNavRedirect = QWebEnginePage::NavigationTypeRedirect;
constexpr int kNavOther = QWebEnginePage::NavigationTypeOther;

class TBrowserView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit TBrowserView(QWidget *parent = nullptr);
    ~TBrowserView() override;

    // Custom schemes must be known before the application object exists.
    static void RegisterSchemes();
    // For tests and benchmarks: keep nothing on disk between runs.
    static void UseOffTheRecordProfile();
    static QWebEngineProfile *Profile();

    // Events. Handlers may be rebound at any time; an unbound event is ignored.
    std::function<void(TBrowserView *ASender, TBrowserObject pDisp, QString &URL, int &Flags,
                       QString &TargetFrameName, QByteArray &PostData, QString &Headers, bool &Cancel)>
        OnBeforeNavigate2;
    std::function<void(TBrowserView *ASender, TBrowserObject pDisp, QString &URL)> OnDocumentComplete;
    std::function<void(TBrowserView *ASender, TBrowserObject &ppDisp, bool &Cancel, quint32 dwFlags,
                       const QString &bstrUrlContext, const QString &bstrUrl)>
        OnNewWindow3;
    std::function<void(TBrowserView *ASender, const QString &Text)> OnStatusTextChange;
    std::function<void(TBrowserView *ASender, const QString &Text)> OnTitleChange;
    std::function<void(TBrowserView *ASender, int Progress, int ProgressMax)> OnProgressChange;
    std::function<void(TBrowserView *Sender)> OnStop;

    // Stops the view for good before its owner goes: loads stop, handlers
    // are unbound (zoomWheel and leavingPage too), and no engine answer
    // still on its way acts any more (deleting a page hands every pending
    // script its answer, invalid, inside the delete). Called by the
    // destructor too.
    void Shutdown();
    bool IsShutDown() const { return FShutDown; }

    // Words that are no address get a page offering to search them: the
    // search address they are appended to, percent-encoded.
    void SetWordSearch(const QString &prefix) { FWordSearch = prefix; }

    // The view's parts: duties beyond showing pages, each with its own state.
    // The reading view (viewreading.h).
    TViewReading &Reading() { return *FReading; }
    const TViewReading &Reading() const { return *FReading; }
    // Chapter links, and the next chapter fetched ahead (viewchapters.h).
    TViewChapters &Chapters() { return *FChapters; }
    const TViewChapters &Chapters() const { return *FChapters; }
    // Finding text in the page shown (viewfind.h).
    TViewFind &Find() { return *FFind; }
    // Printing the page shown (viewprint.h).
    TViewPrint &Printer() { return *FPrint; }
    const TViewPrint &Printer() const { return *FPrint; }
    // A site that does not answer (answerwatch.h).
    TAnswerWatch &AnswerWatch() { return *FAnswerWatch; }
    const TAnswerWatch &AnswerWatch() const { return *FAnswerWatch; }
    // How pages that name no charset are read (viewencodings.h).
    TViewEncodings &Encodings() { return *FEncodings; }
    const TViewEncodings &Encodings() const { return *FEncodings; }
    // Reading aloud: the page's paragraphs and the sentence marked (viewspeech.h).
    TViewSpeech &Speech() { return *FSpeech; }
    // The page scrolling by itself (viewscroll.h).
    TViewScroll &Scroll() { return *FScroll; }
    const TViewScroll &Scroll() const { return *FScroll; }

    void Navigate(const QString &URL);
    void Navigate2(const QString &URL);
    void Refresh();
    void Stop();
    void GoBack();
    void GoForward();
    int LoadFromString(const QString &St);

    TBrowserObject Application() const;
    TBrowserObject Document() const; // null until a document has been shown
    // The document the view shows now: its address from the moment the
    // engine commits it, its title from the moment it has one.
    const THtmlDocument2 *Doc2() const;
    // A style sheet for the documents of LoadFromString, put into each as it
    // is created; the documents' HTML stays as it is.
    void SetOwnDocumentStyle(const QString &css);
    // In the same documents, long lists (rows matching rowSelector, counted
    // within their parent) show their first `first` rows as they arrive; the
    // rest is put in as the reader comes near it, its place meanwhile held
    // at rowHeight pixels a row. Find, Tab and printing get every row.
    void SetOwnDocumentRowsAsNeeded(const QString &rowSelector, int first, int rowHeight);
    // True while the view shows a document of LoadFromString (the program's own pages).
    bool ShowsOwnDocument() const;
    // Which document of LoadFromString is shown (0 for none), and which one
    // was asked for last: an older one is back on screen by 后退 or 前进,
    // showing what was true when it was made.
    quint64 OwnDocumentSerial() const;
    quint64 LatestOwnDocumentSerial() const { return FLatestOwnSerial; }
    // What the own document under serial shows when the engine next asks
    // for it (see ownDocumentRevisited); no load of its own.
    void ReplaceOwnDocument(quint64 serial, const QString &St);
    // Runs script in the program's own document shown, in the application
    // world; nothing when another document is shown by then.
    void RunInOwnDocument(const QString &script);
    // The name the engine gives itself to sites.
    QByteArray UserAgent() const;

    TDownloadOptions DownloadOptions() const { return FDownloadOptions; }
    void SetDownloadOptions(TDownloadOptions options);
    std::int32_t DownloadFlagValue() const { return FDownloadFlagValue; }

    int ZoomPercent() const { return FZoomPercent; }
    void SetZoomPercent(int value);
    int Zoom() const { return FZoomStep; }
    void SetZoom(int step);

    bool Silent() const { return FSilent; }
    void SetSilent(bool value) { FSilent = value; }
    bool Visible() const { return !isHidden(); }
    void SetVisible(bool value) { setVisible(value); }
    void SetFocus();
    // True while a text field of the page (input, textarea, contenteditable)
    // has the keyboard focus: the engine asks for text input then.
    bool EditableHasFocus() const;

    // The sound of the view's pages. Muting stays with the view, so pages it
    // loads later are silent too.
    void SetAudioMuted(bool muted) { page()->setAudioMuted(muted); }
    bool AudioMuted() const { return page()->isAudioMuted(); }
    // Whether the page has played sound in the last moments (muted or not).
    bool Audible() const { return page()->recentlyAudible(); }

    // What the view tells the engine of its host (0x44000 as configured).
    TUserInterfaceOptions UserInterfaceOptions() const { return FUserInterfaceOptions; }
    void SetUserInterfaceOptions(TUserInterfaceOptions options) { FUserInterfaceOptions = options; }
    std::uint32_t HostFlagValue() const { return FUserInterfaceOptions.flagValue(); }
    // Letters whose Ctrl chord never reaches the page or the engine ("N":
    // Ctrl+N opens no window). Exact and case-sensitive on the key's
    // upper-case letter; Ctrl with Shift or Alt is not masked.
    QString DisableCtrlShortcuts() const { return FDisableCtrlShortcuts; }
    void SetDisableCtrlShortcuts(const QString &letters) { FDisableCtrlShortcuts = letters; }
    // Whether the chord is masked, as a plain rule.
    static bool IsMaskedShortcut(const QString &letters, int key, Qt::KeyboardModifiers modifiers);
    // What a drop on the page may open: web pages and files, nothing else.
    static bool IsDroppableAddress(const QUrl &url);
    bool CanGrabFocus() const { return FCanGrabFocus; }
    void SetCanGrabFocus(bool value) { FCanGrabFocus = value; }
    TScriptErrorAction ScriptErrorAction() const { return FScriptErrorAction; }
    void SetScriptErrorAction(TScriptErrorAction action) { FScriptErrorAction = action; }
    // With rcmAll among them no context menu shows; with none, the engine's own.
    QList<TIEPopupMenu> DisabledPopupMenus() const { return FDisabledPopupMenus; }
    void SetDisabledPopupMenus(const QList<TIEPopupMenu> &menus);
    // Counts the top-level navigations begun and the addresses shown: when it
    // moves, the page has gone (or is going) somewhere.
    quint64 NavigationSerial() const { return FNavigationSerial; }
    bool IsLoading() const { return FPage->isLoading(); }
    // Where the reader is in the document shown: the top of the view as a
    // share of the document's length (0 at its top).
    double ScrollRatio() const;
    // Puts the reader at that share of the document's length: the same
    // place in a document of the same length, the same proportion in one
    // that has grown or shrunk.
    void ScrollToRatio(double ratio);
    // The view whose reader clicked a link that opened its page in this one
    // (a "new window" link swallowed here), while that load has not yet
    // become a page; null otherwise. A file such a click asks for is the
    // reader's, wherever the link's window went.
    TBrowserView *ReaderClickFrom() const { return FReaderClickFrom; }
    void ForgetReaderClick() { FReaderClickFrom = nullptr; }
    // A page may ask for files only on the reader's say: a click or a key in
    // the page, or an address the reader opened, a moment ago. Each such
    // gesture lets one file through, so a script that clicks a download
    // link in a loop gets one question, not one each time.
    // Long enough for a site that builds the file before it answers.
    static constexpr qint64 kGestureMs = 60000;
    bool TakeReaderGesture();
    // Whether the reader's latest click was on a link to url, a moment ago.
    bool ReaderClickedLink(const QUrl &url) const;

    // The engine's own page zoom covers these; the view shows every other
    // percentage by zooming the document itself for the rest.
    static constexpr int kMinZoomPercent = 25;
    static constexpr int kMaxZoomPercent = 500;

signals:
    // A top-level navigation begins: the reader, the program or the page
    // is taking the view somewhere else (our own pages too).
    void navigationBegun();
    // 后退, 前进 or 刷新 (anything but LoadFromString) is about to show the own document put under
    // serial: a receiver that wants it made afresh calls
    // ReplaceOwnDocument(serial, ...) now, before the engine asks for it.
    void ownDocumentRevisited(quint64 serial);
    // Ctrl with the wheel over the page: a step of zoom in (+1) or out (-1),
    // for the owner to take; unconnected, the wheel does nothing with Ctrl.
    void zoomWheel(int direction);
    // The document shown is about to be left (a navigation of the view
    // begins): where the reader was in it, as a share of its length. Said
    // before the view takes the new document in, so a receiver reading the
    // view connects directly.
    void leavingPage(const THtmlDocument2 &doc, double ratio);
    // The reader double-clicked the page, at this point of the view.
    void pageDoubleClicked(QPoint point);

protected:
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void setOwnDocumentScript(const QString &name, int injectionPoint, const QString &source);
    friend class TBrowserPage;
    // The parts reach the view's documents and loads; the view tells them
    // what happens to its page.
    friend class TViewReading;
    friend class TViewChapters;
    friend class TAnswerWatch;
    friend class TViewSpeech;
    friend class TViewScroll;

    // Navigation and documents (browsernavigation.cpp).
    bool beforeNavigate(const QUrl &url, int type, bool isMainFrame);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);
    void completeDocument(std::function<void()> beforeReport = {});
    void completeErrorPage(const QWebEngineLoadingInfo &info);
    // withChapterLinks: the document's chapter links are found afresh too.
    void syncDocument(std::function<void()> then, bool withChapterLinks = false);
    // False when the answer is no document's state.
    bool adoptDocument(const QVariant &answer);
    void showErrorDocument(const QString &address, const QString &reason, bool retryHelps = true, const QUrl &search = {});
    void openFromDocument(const QUrl &url);
    void rememberScroll();
    void restoreScroll();
    void loadInternal(const QUrl &url, bool fromHost);
    QString displayUrl(const QUrl &url) const;

    void applySettings();
    void applyZoom();
    void applyFit(double zoom);

    TBrowserPage *FPage = nullptr;
    QObject *FFrameDisp = nullptr;
    TDownloadOptions FDownloadOptions;
    std::int32_t FDownloadFlagValue = 0;
    int FZoomPercent = 100;
    int FZoomStep = 2;
    bool FSilent = false;
    std::optional<THtmlDocument2> FDoc;
    TUserInterfaceOptions FUserInterfaceOptions{TUserInterfaceOption::EnablesFormsAutoComplete, TUserInterfaceOption::EnableThemes};
    QString FDisableCtrlShortcuts;
    bool FCanGrabFocus = true;
    TScriptErrorAction FScriptErrorAction = TScriptErrorAction::eaContinue;
    QList<TIEPopupMenu> FDisabledPopupMenus;
    QUrl FHostNavigation;   // the address Navigate/Navigate2 asked for, until the engine asks about it
    QUrl FCancelledUrl;     // a navigation the handler cancelled: its failure report is no completion
    QUrl FReissuedUrl;      // a link of our own page, opened again by the program
    int FLastNavigationType = -1;
    QPointer<TBrowserView> FReaderClickFrom;
    QString FHoveredLink; // the link under the pointer, as the engine says
    struct TGesture {
        qint64 atMs = -1;
        QString link; // the link clicked, if it was a click on one
    } FReaderGesture;
    void noteReaderGesture(const QString &link);
    bool handleDrop(QDropEvent *drop);
    QHash<QString, QString> FErrorAddresses; // error page address -> what could not be opened
    struct TScrollMark {
        QUrl url;
        QPointF position;
    };
    QHash<int, TScrollMark> FScrollMarks; // by history index: where the reader left each page
    int FShownHistoryIndex = -1;          // the history entry of the document completed last
    quint64 FLoadSerial = 0;
    quint64 FLatestOwnSerial = 0;
    QUrl FOwnLoadAsked; // the own document LoadFromString asked for, until the engine navigates to it
    quint64 FNavigationSerial = 0;
    bool FStopRequested = false;
    bool FShutDown = false;
    QString FWordSearch;
    int FZoomWheel = 0; // the Ctrl+wheel turn not yet a whole step
    // Whether an engine answer to a script of this view may still act: the
    // view is there and running, and the answer is one (an invalid answer
    // is a cancelled script).
    static bool Answered(const QPointer<TBrowserView> &view, const QVariant &answer)
    {
        return view && !view->FShutDown && answer.isValid();
    }
    // The same for a part's script: a part goes with its view.
    template <class TPart>
    static bool Answered(const QPointer<TPart> &part, const QVariant &answer)
    {
        return part && !part->FView.FShutDown && answer.isValid();
    }
    int FViewId = 0;
    TViewReading *FReading = nullptr;
    TViewChapters *FChapters = nullptr;
    TViewFind *FFind = nullptr;
    TViewPrint *FPrint = nullptr;
    TAnswerWatch *FAnswerWatch = nullptr;
    TViewEncodings *FEncodings = nullptr;
    TViewSpeech *FSpeech = nullptr;
    TViewScroll *FScroll = nullptr;
};
