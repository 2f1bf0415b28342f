#include "bookpagereader.h"

#include "chapterlinks.h"
#include "contentslist.h"
#include "viewreading.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>
#include <QtWebEngineCore/QWebEngineCookieStore>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineCore/QWebEngineUrlRequestInfo>
#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>

#include <array>

namespace {

// The engine refuses a data: address longer than this, and setHtml hands
// the page over as one (percent-encoded, after "data:text/html;charset=UTF-8,").
constexpr qsizetype kMaxDataUrl = 2 * 1024 * 1024;
constexpr qsizetype kDataUrlHead = 64;
// A page the engine never finishes is answered as one with no chapter.
constexpr int kReadTimeoutMs = 30000;

// Nothing of a fetched page reaches the network: no picture, style sheet,
// media, prefetch, script or font. The page itself comes as a data: address
// (setHtml's, which the engine reports here as a main-frame request of that
// address, not of the page's base address): the only request let through.
// Pictures are off in the settings too, but <link rel=stylesheet|prefetch>,
// <video> and <audio> are fetched whatever the settings say.
class TNoRequests : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const bool own = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
            && info.requestUrl().scheme() == QLatin1String("data");
        if (!own)
            info.block(true);
    }
};

// Goes nowhere but where it is sent. setHtml itself arrives here as a typed
// main-frame navigation to the data: address, and is the one let through;
// a page's <meta http-equiv=refresh> arrives as a main-frame redirect, and
// <iframe>, <object> and <embed> as navigations of frames of their own: all
// refused before they begin. A refused navigation still ends in a second
// loadFinished, which the marker in the document tells apart.
class TStillPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;
    bool expectLoad = false;

protected:
    bool acceptNavigationRequest(const QUrl &, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame || !expectLoad)
            return false;
        expectLoad = false;
        return true;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}
};

// The bytes of html's UTF-8 once percent-encoded, as setHtml sends them.
qsizetype percentEncodedSize(const QByteArray &utf8)
{
    qsizetype n = 0;
    for (const char c : utf8) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        n += plain ? 1 : 3;
    }
    return n;
}

// Where the next tag named open begins, from at; the whole name only
// (<scripts> or <styled> is none).
qsizetype findOpening(const QString &html, QLatin1String open, qsizetype at)
{
    for (;;) {
        const qsizetype p = html.indexOf(open, at, Qt::CaseInsensitive);
        if (p < 0 || open.back() == QLatin1Char('-'))
            return p;
        const qsizetype after = p + open.size();
        if (after >= html.size() || !(html[after].isLetterOrNumber() || html[after] == QLatin1Char('-')))
            return p;
        at = p + 1;
    }
}

} // namespace

QString TBookPageReader::Prepare(const QByteArray &body, const QByteArray &contentType)
{
    try {
        return StripForReading(ContentsList::Decode(body, contentType));
    } catch (...) {
        return QString();
    }
}

QString TBookPageReader::StripForReading(const QString &html)
{
    // Each kind's next opening is searched for only once it has been passed,
    // so the whole page is gone over a bounded number of times.
    struct TKind {
        QLatin1String open, close;
        qsizetype next = -2; // not yet searched
    };
    std::array<TKind, 3> kinds{TKind{QLatin1String("<script"), QLatin1String("</script")},
                               TKind{QLatin1String("<style"), QLatin1String("</style")},
                               TKind{QLatin1String("<!--"), QLatin1String("-->")}};
    QString out;
    out.reserve(html.size());
    qsizetype at = 0;
    const qsizetype size = html.size();
    while (at < size) {
        TKind *first = nullptr;
        for (TKind &k : kinds) {
            if (k.next != -1 && k.next < at)
                k.next = findOpening(html, k.open, at);
            if (k.next >= 0 && (!first || k.next < first->next))
                first = &k;
        }
        if (!first) {
            out += QStringView(html).mid(at);
            break;
        }
        out += QStringView(html).mid(at, first->next - at);
        const qsizetype bodyAt = first->next + first->open.size();
        qsizetype end = html.indexOf(first->close, bodyAt, Qt::CaseInsensitive);
        if (end < 0) {
            at = size; // unclosed: the rest is its own, as the parser reads it
        } else {
            end += first->close.size();
            if (first->close.back() != QLatin1Char('>')) {
                const qsizetype gt = html.indexOf(QLatin1Char('>'), end);
                end = gt < 0 ? size : gt + 1;
            }
            at = end;
        }
    }
    return out;
}

struct TBookPageReader::TState {
    TBookPageReader *q = nullptr;
    TNoRequests *interceptor = nullptr;
    QWebEngineProfile *profile = nullptr;
    TStillPage *page = nullptr;
    QTimer *watchdog = nullptr;

    struct TJob {
        quint64 id = 0;
        QString html;
        QUrl address;
    };
    QList<TJob> queue;
    quint64 lastId = 0;
    quint64 current = 0; // the page being read; 0 when none
    QString token;       // marks the document of the page being read
    bool pumpQueued = false;

    void schedulePump();
    void pump();
    void loaded();
    void took(const QVariant &value);
    // Answers the page being read, and goes on with the next; false when
    // the reader went with the answer.
    bool answer(const Reading::TChapter &chapter);
};

TBookPageReader::TBookPageReader(QObject *parent) : QObject(parent), d(new TState)
{
    d->q = this;
    d->interceptor = new TNoRequests(this);
    // A profile with no storage name is off the record: cookies and cache
    // stay in memory, and go with it.
    d->profile = new QWebEngineProfile(this);
    d->profile->setHttpCacheType(QWebEngineProfile::NoCache);
    d->profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    d->profile->setSpellCheckEnabled(false);
    d->profile->cookieStore()->setCookieFilter([](const QWebEngineCookieStore::FilterRequest &) { return false; });
    d->profile->setUrlRequestInterceptor(d->interceptor);
    QWebEngineSettings *s = d->profile->settings();
    // Scripts off for the page's own world only: the finder runs in the
    // application world, which this setting leaves alone.
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    d->page = new TStillPage(d->profile, this);
    connect(d->page, &QWebEnginePage::loadFinished, this, [this](bool) { d->loaded(); });
    d->watchdog = new QTimer(this);
    d->watchdog->setSingleShot(true);
    connect(d->watchdog, &QTimer::timeout, this, [this] {
        if (d->current)
            d->answer({});
    });
}

TBookPageReader::~TBookPageReader()
{
    d->current = 0;
    d->queue.clear();
    disconnect(d->page, nullptr, this, nullptr);
    // The page before its profile, which the engine would otherwise keep
    // half alive; the interceptor outlives both.
    delete d->page;
    delete d->profile;
    delete d->interceptor;
    delete d;
}

quint64 TBookPageReader::Read(const QString &html, const QUrl &address)
{
    TState::TJob job{++d->lastId, html, address};
    d->queue.append(job);
    d->schedulePump();
    return job.id;
}

void TBookPageReader::CancelAll()
{
    d->queue.clear();
    d->current = 0;
    d->watchdog->stop();
    d->page->expectLoad = false;
    // A page still loading is left to finish: its answer finds no reading
    // under way (and the next page's marker differs), so it is dropped.
}

void TBookPageReader::TState::schedulePump()
{
    if (pumpQueued)
        return;
    pumpQueued = true;
    QTimer::singleShot(0, q, [this] {
        pumpQueued = false;
        pump();
    });
}

void TBookPageReader::TState::pump()
{
    QPointer<TBookPageReader> alive(q);
    while (alive && !current && !queue.isEmpty()) {
        const TJob job = queue.takeFirst();
        current = job.id;
        // A new marker for each page: an answer from the page before (a
        // late load of it) is told apart.
        token = QString::number(QRandomGenerator::global()->generate64(), 36) + QString::number(job.id);
        QString html = StripForReading(job.html);
        html += QStringLiteral("<meta name=\"lekto-read\" content=\"%1\">").arg(token);
        const QByteArray utf8 = html.toUtf8();
        if (percentEncodedSize(utf8) + kDataUrlHead > kMaxDataUrl) {
            answer({});
            continue;
        }
        page->expectLoad = true;
        watchdog->start(kReadTimeoutMs);
        // setHtml, not setContent with a base of our own: the document
        // stands at the page's real address, so its links read as absolute
        // ones there and location.href is that address for the finder.
        page->setHtml(html, job.address);
    }
}

void TBookPageReader::TState::loaded()
{
    if (!current)
        return;
    // No reading view is ever shown in this page; the page's own element
    // with the view's name (named elements are window's properties in every
    // world) is shadowed so that it cannot pass for one.
    // Run whether the load says it went well or not: a load refused halfway
    // (a refresh the page asked for) leaves the document read before; the
    // marker tells whether it is ours.
    const QString script = QStringLiteral("(function(){var m=document.querySelectorAll('meta[name=\"lekto-read\"]'),ok=false;"
                                          "for(var i=0;i<m.length;i++)if(m[i].content===%1)ok=true;"
                                          "if(!ok)return 'another';window.lektoReader=null;return %2;})()")
                               .arg(QLatin1Char('\'') + token + QLatin1Char('\''), TViewReading::ExtractScript());
    QPointer<TBookPageReader> self(q);
    const quint64 serial = current;
    // The callback can come while the page is torn down, with no value:
    // only a reader still alive and still on this page takes it.
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [self, serial](const QVariant &v) {
        if (!self || self->d->current != serial || !v.isValid())
            return;
        self->d->took(v);
    });
}

void TBookPageReader::TState::took(const QVariant &value)
{
    if (value.toString() == QLatin1String("another"))
        return; // the document of another page: ours is still to finish
    QVariantList links = value.toList();
    Reading::TChapter chapter;
    if (links.size() == 9) {
        const QVariant reading = links.takeLast();
        // The neighbours as the chapter-link finder has them, checked as
        // the view checks them: web addresses, never the page itself.
        const TChapterLinks found = ChapterLinks::FromAnswer(links);
        chapter = Reading::TChapter::FromAnswer(reading);
        chapter.next = found.next;
        chapter.previous = found.previous;
        if (chapter.contents.isEmpty())
            chapter.contents = found.contents;
        if (found.next.isEmpty() && found.previous.isEmpty())
            chapter.found = false; // nothing to turn to: no chapter, as the view has it
        // No reading view is ever shown in this page: "shown" can only be
        // the page's own element named like the view's, and no text was read.
        if (chapter.already)
            chapter = {};
    }
    if (answer(chapter))
        pump();
}

bool TBookPageReader::TState::answer(const Reading::TChapter &chapter)
{
    const quint64 id = current;
    current = 0;
    watchdog->stop();
    page->expectLoad = false;
    QPointer<TBookPageReader> alive(q);
    emit q->read(id, chapter);
    return !alive.isNull();
}
