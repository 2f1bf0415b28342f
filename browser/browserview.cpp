#include "browserview.h"

#include "addresstext.h"
#include "answerwatch.h"
#include "browserhooks.h"
#include "browserpage.h"
#include "errorpage.h"
#include "ownpages.h"
#include "scripts.h"
#include "viewchapters.h"
#include "viewencodings.h"
#include "viewfind.h"
#include "viewprint.h"
#include "viewreading.h"
#include "viewscroll.h"

#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineCore/QWebEngineSettings>

#include <algorithm>
#include <cmath>

namespace {

bool gOffTheRecord = false;
int gNextViewId = 1;

} // namespace

void TBrowserView::RegisterSchemes()
{
    OwnPages::RegisterSchemes();
}

void TBrowserView::UseOffTheRecordProfile()
{
    gOffTheRecord = true;
}

QWebEngineProfile *TBrowserView::Profile()
{
    return OwnPages::Profile(gOffTheRecord);
}

TBrowserView::TBrowserView(QWidget *parent) : QWebEngineView(parent), FViewId(gNextViewId++)
{
    BrowserHooks::Install();
    FPage = new TBrowserPage(Profile(), this);
    FFrameDisp = new QObject(this);
    FChapters = new TViewChapters(*this, FPage);
    FReading = new TViewReading(*this, FPage);
    FFind = new TViewFind(*this, FPage);
    FPrint = new TViewPrint(*this, FPage);
    FAnswerWatch = new TAnswerWatch(*this);
    FEncodings = new TViewEncodings(*this, FPage);
    FSpeech = new TViewSpeech(*this, FPage);
    FScroll = new TViewScroll(*this, FPage);
    FPage->setUrlRequestInterceptor(new TPrefetchFilter(this));
    setPage(FPage);

    auto *s = FPage->settings();
    // window.open without a user gesture must still reach the new-window
    // event, or the engine's own pop-up blocker would hide it from us.
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // Pages that name no charset (viewencodings.cpp).
    FEncodings->ApplyTo(QUrl());

    FChapters->installWatch();
    connect(FPage, &QWebEnginePage::loadingChanged, this, &TBrowserView::onLoadingChanged);
    connect(FPage, &QWebEnginePage::newWindowRequested, this, &TBrowserView::onNewWindowRequested);
    connect(FPage, &QWebEnginePage::linkHovered, this, [this](const QString &url) {
        FHoveredLink = url;
        if (OnStatusTextChange)
            OnStatusTextChange(this, url);
    });
    connect(FPage, &QWebEnginePage::loadProgress, this, [this](int progress) {
        FAnswerWatch->progressed(progress);
        if (OnProgressChange)
            OnProgressChange(this, progress, 100);
    });
    // Doc2 follows the document shown, not only the loads that end: a stop
    // after the new page has arrived is about the new page.
    connect(FPage, &QWebEnginePage::urlChanged, this, [this] {
        ++FNavigationSerial;
        applyZoom();
        syncDocument({});
    });
    connect(FPage, &QWebEnginePage::titleChanged, this, [this](const QString &) {
        // Qt reports the address as the title of a page without one; the
        // document's own title is asked for instead.
        syncDocument([this] {
            if (OnTitleChange && FDoc)
                OnTitleChange(this, FDoc->title);
        });
    });

    SetDownloadOptions(defaultDownloadOptions());
}

TBrowserView::~TBrowserView()
{
    Shutdown();
    OwnPages::DropView(FViewId);
    // The page must go before the view it is shown in.
    setPage(nullptr);
    if (FPrint->IsPrinting()) {
        // Deleting a page the engine still prints stops the whole process;
        // the owner waits for the print, and only a print that never ends
        // leaves its page behind, for the end of the program to take.
        FPage->setParent(nullptr);
        return;
    }
    delete FPage;
}

void TBrowserView::Shutdown()
{
    if (FShutDown)
        return;
    FShutDown = true;
    OnBeforeNavigate2 = nullptr;
    OnDocumentComplete = nullptr;
    OnNewWindow3 = nullptr;
    OnStatusTextChange = nullptr;
    OnTitleChange = nullptr;
    OnProgressChange = nullptr;
    OnStop = nullptr;
    disconnect(this, &TBrowserView::zoomWheel, nullptr, nullptr);
    disconnect(this, &TBrowserView::leavingPage, nullptr, nullptr);
    FChapters->forgetPrefetch();
    FAnswerWatch->stop();
    FFind->forget();
    FScroll->forget();
    FPage->disconnect(this);
    FPage->triggerAction(QWebEnginePage::Stop);
}

void TBrowserView::applySettings()
{
    using O = TDownloadControlOption;
    auto *s = FPage->settings();
    const bool plugins = !FDownloadOptions.contains(O::DontExecuteJava) && !FDownloadOptions.contains(O::DontExecuteActiveX)
        && !FDownloadOptions.contains(O::DontDownloadActiveX);
    // An <object> or <embed> that shows a page or a picture is a frame to the
    // engine, not a plug-in, and its request says nothing of the element; a
    // content policy in the page is what keeps object content out.
    const QString noObjects = QStringLiteral("lekto-no-objects");
    const auto existing = FPage->scripts().find(noObjects);
    if (plugins) {
        for (const auto &script : existing)
            FPage->scripts().remove(script);
    } else if (existing.isEmpty()) {
        QWebEngineScript script;
        script.setName(noObjects);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setRunsOnSubFrames(true);
        script.setSourceCode(Scripts::kNoObjectsPolicy);
        FPage->scripts().insert(script);
    }
    s->setAttribute(QWebEngineSettings::AutoLoadImages, FDownloadOptions.contains(O::DownloadImages));
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, !FDownloadOptions.contains(O::DontExecuteScripts));
    s->setAttribute(QWebEngineSettings::PluginsEnabled, plugins);
}

void TBrowserView::SetDownloadOptions(TDownloadOptions options)
{
    FDownloadOptions = options;
    FDownloadFlagValue = options.flagValue();
    // The request filter reads the options on every request; the settings
    // govern what the next document does.
    applySettings();
}

void TBrowserView::Navigate(const QString &URL)
{
    // The text is the reader's own. A bare host such as www.example.com opens
    // as http, as the old engine did; text shared from a chat or a forum
    // ("《剑出青云》第8章 http://… 快来看") opens the one address it holds;
    // text that cannot be an address at all gets a page that says so, never
    // an empty document.
    const QString address = AddressText::AddressToOpen(URL);
    const QUrl url = address.isEmpty() ? QUrl() : QUrl::fromUserInput(address);
    if (url.isEmpty() || !url.isValid()) {
        const QString words = URL.simplified();
        const QUrl search = FWordSearch.isEmpty() || words.isEmpty()
            ? QUrl()
            : QUrl(FWordSearch + QString::fromLatin1(QUrl::toPercentEncoding(words)), QUrl::StrictMode);
        showErrorDocument(URL, ErrorPage::Reason(ErrorPage::Domain::NotAnAddress, 0), false, search);
        return;
    }
    noteReaderGesture(QString());
    loadInternal(url, true);
}

void TBrowserView::Navigate2(const QString &URL)
{
    Navigate(URL);
}

void TBrowserView::Refresh()
{
    // The request headers alone do not reach the renderer's memory cache;
    // a reload that bypasses the cache does.
    FPage->triggerAction(FDownloadOptions.contains(TDownloadControlOption::DownloadAndIgnoreCache)
                             ? QWebEnginePage::ReloadAndBypassCache
                             : QWebEnginePage::Reload);
}

void TBrowserView::Stop()
{
    FAnswerWatch->endAnswerWatch();
    FStopRequested = FPage->isLoading();
    FPage->triggerAction(QWebEnginePage::Stop);
}

void TBrowserView::GoBack()
{
    FPage->triggerAction(QWebEnginePage::Back);
}

void TBrowserView::GoForward()
{
    FPage->triggerAction(QWebEnginePage::Forward);
}

int TBrowserView::LoadFromString(const QString &St)
{
    if (FShutDown)
        return 0;
    FLatestOwnSerial = ++FLoadSerial;
    const QUrl url = OwnPages::PutDocument(FViewId, FLatestOwnSerial, St.toUtf8());
    FOwnLoadAsked = url;
    if (!ShowsOwnDocument()) {
        loadInternal(url, false);
        return 0;
    }
    // Our page over our own page takes its place in the history: a command
    // on the start page, or the start page asked for again, is no step that
    // 后退 has to retrace.
    QPointer<TBrowserView> self(this);
    FPage->runJavaScript(Scripts::replaceOwnDocument(url), QWebEngineScript::ApplicationWorld, [self, url](const QVariant &v) {
        // No answer outside the view's end (a renderer gone, a document
        // swapped meanwhile) is "not done": the document is loaded afresh.
        if (self && !self->FShutDown && !v.toBool())
            self->loadInternal(url, false);
    });
    return 0;
}

TBrowserObject TBrowserView::Application() const
{
    return FPage;
}

TBrowserObject TBrowserView::Document() const
{
    return FDoc ? FPage : nullptr;
}

const THtmlDocument2 *TBrowserView::Doc2() const
{
    return FDoc ? &*FDoc : nullptr;
}

bool TBrowserView::ShowsOwnDocument() const
{
    return FDoc && OwnPages::IsOwnDocument(FPage->url());
}

void TBrowserView::ReplaceOwnDocument(quint64 serial, const QString &St)
{
    if (FShutDown || serial == 0)
        return;
    // The handler keeps one document a view, whatever its serial: the one
    // coming back is now the latest.
    OwnPages::PutDocument(FViewId, serial, St.toUtf8());
    FLatestOwnSerial = serial;
}

quint64 TBrowserView::OwnDocumentSerial() const
{
    return ShowsOwnDocument() ? OwnPages::Serial(FPage->url()) : 0;
}

double TBrowserView::ScrollRatio() const
{
    const double height = FPage->contentsSize().height();
    if (height <= 0)
        return 0;
    return std::clamp(FPage->scrollPosition().y() / height, 0.0, 1.0);
}

void TBrowserView::ScrollToRatio(double ratio)
{
    if (FShutDown || !std::isfinite(ratio))
        return;
    FPage->runJavaScript(QStringLiteral("window.scrollTo(window.scrollX,%1*document.documentElement.scrollHeight)")
                             .arg(std::clamp(ratio, 0.0, 1.0), 0, 'g', 12),
                         QWebEngineScript::ApplicationWorld);
}

void TBrowserView::setOwnDocumentScript(const QString &name, int injectionPoint, const QString &source)
{
    for (const auto &script : FPage->scripts().find(name))
        FPage->scripts().remove(script);
    if (source.isEmpty())
        return;
    QWebEngineScript script;
    script.setName(name);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::InjectionPoint(injectionPoint));
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QStringLiteral("if(location.protocol==='lekto:'){") + source + QLatin1Char('}'));
    FPage->scripts().insert(script);
}

void TBrowserView::SetOwnDocumentStyle(const QString &css)
{
    setOwnDocumentScript(QStringLiteral("lekto-style"), QWebEngineScript::DocumentCreation,
                         css.isEmpty() ? QString() : Scripts::addStyleSheet(css));
}

// A document from a custom scheme reaches the renderer in 64 KiB pieces, and
// each piece is styled and laid out before the next is parsed: whatever a
// piece lays out again in full makes a long document quadratic. And laying
// out twenty thousand rows at the end still took half a second that the
// reader, looking at the first screenful, does not need.
void TBrowserView::SetOwnDocumentRowsAsNeeded(const QString &rowSelector, int first, int rowHeight)
{
    setOwnDocumentScript(QStringLiteral("lekto-rows"), QWebEngineScript::DocumentCreation,
                         rowSelector.isEmpty() ? QString() : Scripts::rowsAsNeeded(rowSelector, first, rowHeight));
}
