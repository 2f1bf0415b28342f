#include "bookfetch.h"

#include "updatechecker.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>

#include <algorithm>
#include <memory>

namespace {

// Sites asked at the same time; each of them one request at a time.
constexpr int kSitesAtOnce = 4;
constexpr int kMaxHops = 5;

bool isWeb(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// One server: its host and port, whatever the path.
QString siteOf(const QUrl &url)
{
    const int port = url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    return url.host().toLower() + QLatin1Char(':') + QString::number(port);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Failures of the way there rather than of the page: worth another try.
bool mayPass(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
    case QNetworkReply::ProtocolFailure:
        return true;
    default:
        return false;
    }
}

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

struct TJob {
    quint64 id = 0;
    QUrl asked, at; // at: where the redirects have led so far
    int failures = 0, hops = 0;
};

struct TSite {
    QList<TJob> queue; // the first is the one asked now, or next
    QNetworkReply *reply = nullptr;
    qint64 readyAt = 0; // on the fetcher's clock: nothing is asked before
    QTimer *timer = nullptr;
};

// What became of one try, as its reply went.
struct TTry {
    bool timedOut = false;
    bool tooLarge = false;
};

} // namespace

struct TBookFetcher::TState {
    TBookFetcher *q = nullptr;
    QNetworkAccessManager *net = nullptr;
    QByteArray agent;
    int pauseMs = kDefaultPauseMs;
    int timeoutMs = kTimeoutMs;
    quint64 lastId = 0;
    QHash<QString, TSite> sites;
    QElapsedTimer clock;
    int running = 0;
    bool pumpQueued = false;

    void schedulePump();
    void pump();
    void start(const QString &key);
    void finished(const QString &key, QNetworkReply *reply, const TTry &outcome);
    // Another try later, or the page fails when its tries are spent.
    void again(const QString &key, qint64 waitMs, int status, const QString &error);
    // Answers the site's first page and drops it; false when the fetcher
    // went with the answer.
    bool answer(const QString &key, TAnswer answer);
    void dropReplies();
};

TBookFetcher::TBookFetcher(QObject *parent) : QObject(parent), d(new TState)
{
    d->q = this;
    d->net = new QNetworkAccessManager(this);
    // A site asking for a login gets none: nobody answers the manager's
    // authenticationRequired or proxyAuthenticationRequired.
    TUpdateChecker::KeepNoCookies(d->net);
    d->clock.start();
}

TBookFetcher::~TBookFetcher()
{
    d->dropReplies();
    delete d->net;
    delete d;
}

void TBookFetcher::SetUserAgent(const QByteArray &agent)
{
    d->agent = agent;
}

void TBookFetcher::SetProxy(const QString &host, quint16 port)
{
    d->net->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host, port));
}

void TBookFetcher::SetPauseMs(int ms)
{
    d->pauseMs = qMax(0, ms);
}

void TBookFetcher::SetTimeoutMs(int ms)
{
    d->timeoutMs = qMax(1, ms);
}

quint64 TBookFetcher::Fetch(const QUrl &url)
{
    TJob job;
    job.id = ++d->lastId;
    job.asked = job.at = url;
    d->sites[siteOf(url)].queue.append(job);
    // Never answered from within Fetch: the caller has its id first.
    d->schedulePump();
    return job.id;
}

void TBookFetcher::CancelAll()
{
    d->dropReplies();
    for (TSite &site : d->sites) {
        site.queue.clear();
        if (site.timer)
            site.timer->stop();
    }
}

int TBookFetcher::Pending() const
{
    int n = 0;
    for (const TSite &site : d->sites)
        n += int(site.queue.size());
    return n;
}

qint64 TBookFetcher::RetryAfterMs(const QByteArray &value, const QDateTime &now)
{
    const QByteArray v = value.trimmed();
    if (v.isEmpty())
        return -1;
    if (std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Beyond any wait worth keeping, however many digits follow.
        if (v.size() > 9)
            return qint64(999999999) * 1000;
        return v.toLongLong() * 1000;
    }
    // The three forms of an HTTP date; the first is the one sent today. The
    // day's name goes unread: a two-digit year's would not match its date.
    QString text = QString::fromLatin1(v).simplified();
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0)
        text = text.mid(comma + 1).trimmed();
    else
        text = text.mid(text.indexOf(QLatin1Char(' ')) + 1);
    const QLocale c = QLocale::c();
    QDateTime when;
    for (const char *format : {"dd MMM yyyy hh:mm:ss 'GMT'", "dd-MMM-yy hh:mm:ss 'GMT'", "MMM d hh:mm:ss yyyy"}) {
        when = c.toDateTime(text, QString::fromLatin1(format));
        if (when.isValid())
            break;
    }
    if (!when.isValid())
        return -1;
    when.setTimeSpec(Qt::UTC);
    // A two-digit year of the old form is of this century.
    if (when.date().year() < 1970)
        when = when.addYears(100);
    return qMax<qint64>(0, now.msecsTo(when));
}

void TBookFetcher::TState::schedulePump()
{
    if (pumpQueued)
        return;
    pumpQueued = true;
    QTimer::singleShot(0, q, [this] {
        pumpQueued = false;
        pump();
    });
}

void TBookFetcher::TState::pump()
{
    const qint64 now = clock.elapsed();
    QList<QString> ready;
    for (auto it = sites.begin(); it != sites.end(); ++it) {
        TSite &site = it.value();
        if (site.reply || site.queue.isEmpty())
            continue;
        if (site.readyAt > now) {
            if (!site.timer) {
                site.timer = new QTimer(q);
                site.timer->setSingleShot(true);
                QObject::connect(site.timer, &QTimer::timeout, q, [this] { pump(); });
            }
            site.timer->start(int(site.readyAt - now));
            continue;
        }
        ready << it.key();
    }
    // The longest waiting first, when more sites are due than may go.
    std::sort(ready.begin(), ready.end(), [this](const QString &a, const QString &b) {
        return sites[a].queue.first().id < sites[b].queue.first().id;
    });
    QPointer<TBookFetcher> alive(q);
    for (const QString &key : ready) {
        if (!alive)
            return;
        if (running >= kSitesAtOnce)
            return;
        const auto it = sites.find(key);
        if (it != sites.end() && !it->reply && !it->queue.isEmpty())
            start(key);
    }
}

void TBookFetcher::TState::start(const QString &key)
{
    TSite &site = sites[key];
    const TJob &job = site.queue.first();
    if (!isWeb(job.at)) {
        TAnswer a;
        a.error = QStringLiteral("不是网页地址：%1").arg(job.at.toString(QUrl::RemoveUserInfo));
        if (answer(key, a))
            schedulePump();
        return;
    }
    QNetworkRequest request = TUpdateChecker::OwnRequest(job.at, agent);
    // Each hop is weighed by hand, and counted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = net->get(request);
    site.reply = reply;
    ++running;

    auto outcome = std::make_shared<TTry>();
    // Aborted from the event loop rather than inside the reply's own
    // signal: abort() finishes the reply at once.
    auto stop = [reply] { QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection); };
    auto *idle = new QTimer(reply);
    idle->setSingleShot(true);
    const int timeout = timeoutMs;
    idle->start(timeout);
    QObject::connect(idle, &QTimer::timeout, reply, [outcome, stop] {
        outcome->timedOut = true;
        stop();
    });
    // A site that sends a byte now and then never falls silent for long
    // enough: a try also has a time of its own.
    auto *whole = new QTimer(reply);
    whole->setSingleShot(true);
    whole->start(4 * timeout);
    QObject::connect(whole, &QTimer::timeout, reply, [outcome, stop] {
        outcome->timedOut = true;
        stop();
    });
    // Checked as the bytes come: a page larger than any chapter is cut off
    // when it shows itself so, not read to its end.
    auto check = [reply, outcome, stop, idle, timeout](qint64 received, qint64 total) {
        if (outcome->tooLarge)
            return;
        idle->start(timeout);
        if (received > kMaxBytes || total > kMaxBytes || reply->bytesAvailable() > kMaxBytes) {
            outcome->tooLarge = true;
            stop();
        }
    };
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, check);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [check] { check(0, 0); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [check, reply] {
        check(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    QPointer<QNetworkReply> guard(reply);
    // Queued: what is done with the answer (the next request, a receiver
    // that deletes the fetcher) never runs inside the reply's own signal.
    QObject::connect(
        reply, &QNetworkReply::finished, q,
        [this, key, guard, outcome] {
            if (guard)
                finished(key, guard, *outcome);
        },
        Qt::QueuedConnection);
}

void TBookFetcher::TState::finished(const QString &key, QNetworkReply *reply, const TTry &outcome)
{
    const auto it = sites.find(key);
    if (it == sites.end() || it->reply != reply || it->queue.isEmpty())
        return; // given up meanwhile
    TSite &site = *it;
    site.reply = nullptr;
    --running;
    reply->deleteLater();
    const qint64 now = clock.elapsed();
    site.readyAt = now + pauseMs;
    TJob &job = site.queue.first();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();

    TAnswer a;
    a.status = status;
    a.answeredFrom = job.at;
    if (outcome.tooLarge) {
        a.error = QStringLiteral("网页超过 %1 MB，不像一章").arg(megabytes(kMaxBytes));
        if (answer(key, a))
            pump();
        return;
    }
    if (outcome.timedOut) {
        again(key, 0, status, QStringLiteral("网站 %1 秒没有回答").arg(qMax(1, timeoutMs / 1000)));
        return;
    }
    if (isRedirect(status)) {
        const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        const QUrl target = job.at.resolved(location);
        if (location.isEmpty())
            a.error = QStringLiteral("网站回答重定向（%1），却没有说转到哪里").arg(status);
        else if (!TUpdateChecker::MayRedirect(job.at, target))
            a.error = QStringLiteral("网站把请求转到了 %1，不跟随").arg(target.toString(QUrl::RemoveUserInfo));
        else if (job.hops >= kMaxHops)
            a.error = QStringLiteral("重定向超过 %1 次").arg(kMaxHops);
        if (!a.error.isEmpty()) {
            if (answer(key, a))
                pump();
            return;
        }
        // The same page still: the next hop goes at once.
        ++job.hops;
        job.at = target;
        site.readyAt = now;
        pump();
        return;
    }
    if (status >= 200 && status < 300 && reply->error() == QNetworkReply::NoError) {
        a.body = reply->readAll();
        if (a.body.size() > kMaxBytes) {
            a.body.clear();
            a.error = QStringLiteral("网页超过 %1 MB，不像一章").arg(megabytes(kMaxBytes));
        } else {
            a.ok = true;
            a.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        }
        if (answer(key, a))
            pump();
        return;
    }
    if (status >= 200 && status < 300) {
        // The answer began but broke off on its way.
        if (mayPass(reply->error())) {
            again(key, 0, status, reply->errorString());
        } else {
            a.error = reply->errorString();
            if (answer(key, a))
                pump();
        }
        return;
    }
    if (status == 429 || status == 503) {
        const qint64 wait = TBookFetcher::RetryAfterMs(reply->rawHeader("Retry-After"), QDateTime::currentDateTimeUtc());
        if (wait > kMaxRetryAfterMs) {
            a.error = QStringLiteral("网站忙（%1），要求等 %2 秒后再来").arg(status).arg((wait + 999) / 1000);
            if (answer(key, a))
                pump();
            return;
        }
        again(key, wait, status, QStringLiteral("网站忙（%1）").arg(status));
        return;
    }
    if (status >= 500) {
        again(key, 0, status, QStringLiteral("网站出错（%1）").arg(status));
        return;
    }
    if (status != 0) {
        // Not there, forbidden, or an answer no request of ours asks for:
        // asking again would only get it again.
        a.error = QStringLiteral("网站回答 %1").arg(status);
        if (answer(key, a))
            pump();
        return;
    }
    if (mayPass(reply->error())) {
        again(key, 0, 0, reply->errorString());
        return;
    }
    a.error = reply->errorString();
    if (answer(key, a))
        pump();
}

void TBookFetcher::TState::again(const QString &key, qint64 waitMs, int status, const QString &error)
{
    TSite &site = sites[key];
    TJob &job = site.queue.first();
    if (++job.failures >= kTries) {
        TAnswer a;
        a.status = status;
        a.answeredFrom = job.at;
        a.error = QStringLiteral("%1（试了 %2 次）").arg(error).arg(kTries);
        if (answer(key, a))
            pump();
        return;
    }
    // Each try waits longer; the site's own word, if it said one, rules.
    const qint64 backoff = qint64(pauseMs) << (job.failures - 1);
    site.readyAt = clock.elapsed() + qMax(backoff, waitMs);
    // The page is asked afresh where it was first asked.
    job.at = job.asked;
    job.hops = 0;
    pump();
}

bool TBookFetcher::TState::answer(const QString &key, TAnswer a)
{
    TSite &site = sites[key];
    const TJob job = site.queue.takeFirst();
    a.id = job.id;
    a.asked = job.asked;
    if (a.answeredFrom.isEmpty())
        a.answeredFrom = job.at;
    QPointer<TBookFetcher> alive(q);
    emit q->fetched(a);
    return !alive.isNull();
}

void TBookFetcher::TState::dropReplies()
{
    const qint64 now = clock.elapsed();
    for (TSite &site : sites) {
        if (!site.reply)
            continue;
        QNetworkReply *reply = site.reply;
        site.reply = nullptr;
        QObject::disconnect(reply, nullptr, q, nullptr);
        reply->abort();
        reply->deleteLater();
        // The site was being asked just now: the pause holds for what comes next.
        site.readyAt = now + pauseMs;
    }
    running = 0;
}
