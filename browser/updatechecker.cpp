#include "updatechecker.h"

#include <memory>

#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace {

// Keeps no cookie and gives none: a site's answer cannot sign the next
// request in either.
class TNoCookies : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

QString hostOf(const QUrl &url)
{
    return url.host().toLower();
}

// One site with and without "www.": its books are counted together.
QString siteOf(const QUrl &url)
{
    const QString host = hostOf(url);
    return host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
}

int defaultPort(const QString &scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

bool isWeb(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The address a job is asked at first: a guessed scheme is tried as https.
QUrl firstAddress(const TUpdateChecker::TJob &job)
{
    QUrl url = job.contents;
    if (job.schemeGuessed && url.port() < 0)
        url.setScheme(QStringLiteral("https"));
    return url;
}

} // namespace

TUpdateChecker::TUpdateChecker(QObject *parent)
    : QObject(parent)
    , FNet(new QNetworkAccessManager(this))
{
    KeepNoCookies(FNet);
    // A site asking for a login gets none: nobody answers the manager's
    // authenticationRequired, so the request ends unanswered. Each redirect
    // is weighed before it is followed (MayRedirect).
    FNet->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

bool TUpdateChecker::IsLocalHost(const QString &host)
{
    QString h = host.toLower();
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    QHostAddress address;
    if (!address.setAddress(h)) {
        if (h.endsWith(QLatin1Char('.')))
            h.chop(1);
        // A name with no dot is looked up on the local network.
        return h.isEmpty() || !h.contains(QLatin1Char('.')) || h == QLatin1String("localhost")
            || h.endsWith(QLatin1String(".localhost")) || h.endsWith(QLatin1String(".local"));
    }
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped); // also an IPv6 address that carries one
    if (mapped) {
        const auto in = [v4](quint32 net, int bits) { return (v4 >> (32 - bits)) == (net >> (32 - bits)); };
        return in(0x00000000, 8) || in(0x0A000000, 8) || in(0x64400000, 10) || in(0x7F000000, 8)
            || in(0xA9FE0000, 16) || in(0xAC100000, 12) || in(0xC0A80000, 16);
    }
    return address.isLoopback() || address.isNull() || address == QHostAddress(QHostAddress::AnyIPv6)
        || address.isLinkLocal() || address.isSiteLocal() || address.isUniqueLocalUnicast();
}

bool TUpdateChecker::MayRedirect(const QUrl &from, const QUrl &to)
{
    const QString fromScheme = from.scheme().toLower(), toScheme = to.scheme().toLower();
    if (!to.isValid() || !isWeb(fromScheme) || !isWeb(toScheme) || !to.userInfo().isEmpty())
        return false;
    if (fromScheme == QLatin1String("https") && toScheme == QLatin1String("http"))
        return false;
    const QString fromHost = hostOf(from), toHost = hostOf(to);
    if (toHost.isEmpty() || fromHost.isEmpty())
        return false;
    if (toHost != fromHost && toHost != QLatin1String("www.") + fromHost && fromHost != QLatin1String("www.") + toHost)
        return false;
    // Another port is another server, which may be anyone's.
    const int fromPort = from.port(defaultPort(fromScheme)), toPort = to.port(defaultPort(toScheme));
    if (fromPort != toPort && !(fromPort == 80 && toPort == 443 && toScheme != fromScheme))
        return false;
    // The host names the same server either way; this keeps a public
    // site's redirect out of the reader's own network should the rule for
    // hosts ever be widened. What a name resolves to is the site's own
    // affair, as it is for the address first asked.
    return toHost == fromHost || !IsLocalHost(toHost) || IsLocalHost(fromHost);
}

void TUpdateChecker::KeepNoCookies(QNetworkAccessManager *net)
{
    net->setCookieJar(new TNoCookies(net));
}

QNetworkRequest TUpdateChecker::OwnRequest(const QUrl &address, const QByteArray &userAgent)
{
    QUrl url = address;
    url.setUserInfo(QString()); // a name and password in an address are not sent either
    url.setFragment(QString());
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    request.setRawHeader("Accept", "text/html,application/xhtml+xml;q=0.9,*/*;q=0.5");
    return request;
}

TUpdateChecker::~TUpdateChecker()
{
    Stop();
}

void TUpdateChecker::SetProxy(const QString &host, quint16 port)
{
    FNet->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host, port));
}

int TUpdateChecker::Check(const QList<TJob> &jobs)
{
    int taken = 0;
    for (const TJob &job : jobs) {
        if (job.book.isEmpty() || FAsked.contains(job.book) || !isWeb(job.contents.scheme()) || job.contents.host().isEmpty())
            continue;
        // Left for the next round: the caller marks a book asked only when
        // its answer comes, so it is still due then.
        int &site = FPerSite[siteOf(job.contents)];
        if (site >= kPerSiteInRound)
            continue;
        ++site;
        FAsked.insert(job.book, true);
        FQueue.append(job);
        ++taken;
    }
    startMore();
    return taken;
}

void TUpdateChecker::Stop()
{
    FStopping = true;
    FQueue.clear();
    const auto replies = FNet->findChildren<QNetworkReply *>();
    for (QNetworkReply *r : replies) {
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    FPerHost.clear();
    FPerSite.clear();
    FAsked.clear();
    FRunning = 0;
    FStopping = false;
}

void TUpdateChecker::startMore()
{
    for (qsizetype i = 0; i < FQueue.size() && FRunning < kInAll;) {
        const QString host = hostOf(FQueue[i].contents);
        if (FPerHost.value(host) >= kPerHost) {
            ++i;
            continue;
        }
        const TJob job = FQueue.takeAt(i);
        start(job);
    }
}

void TUpdateChecker::start(const TJob &job)
{
    ++FRunning;
    ++FPerHost[hostOf(job.contents)];
    ask(job, firstAddress(job));
}

void TUpdateChecker::ask(const TJob &job, const QUrl &address)
{
    QNetworkRequest request = OwnRequest(address, FUserAgent);
    const QUrl url = request.url();
    request.setMaximumRedirectsAllowed(5);
    if (!job.etag.isEmpty())
        request.setRawHeader("If-None-Match", job.etag.toLatin1());
    if (!job.lastModified.isEmpty())
        request.setRawHeader("If-Modified-Since", job.lastModified.toLatin1());
    QNetworkReply *reply = FNet->get(request);
    // A page larger than any contents page is cut off, not read to the end.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        if (received > kMaxBytes || total > kMaxBytes)
            reply->abort();
    });
    // Each hop of a redirect is weighed against the one before: a site's
    // answer may not send the request elsewhere.
    auto hops = std::make_shared<THops>();
    hops->guess = url.scheme() != job.contents.scheme();
    connect(reply, &QNetworkReply::redirected, this, [reply, hops, at = url](const QUrl &to) mutable {
        const QUrl target = at.resolved(to);
        hops->redirected = true;
        if (!MayRedirect(at, target)) {
            hops->refused = target;
            reply->abort();
            return;
        }
        at = target;
        emit reply->redirectAllowed();
    });
    // The manager's own timeout counts from the last byte; a site that
    // trickles gets the same limit in all.
    QTimer::singleShot(kTimeoutMs, reply, [reply] { reply->abort(); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, job, hops] { finished(reply, job, *hops); });
}

void TUpdateChecker::finished(QNetworkReply *reply, const TJob &job, const THops &hops)
{
    reply->deleteLater();
    if (FStopping)
        return;
    const QUrl &refused = hops.refused;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // https that could not be reached at all, for an address whose scheme
    // was a guess: the site is asked over http, as it was read. Once: a
    // site that then sends the request up to https has answered.
    if (hops.guess && !hops.redirected && status == 0 && reply->error() != QNetworkReply::NoError) {
        ask(job, job.contents);
        return;
    }

    TAnswer answer;
    answer.book = job.book;
    answer.contents = job.contents;
    answer.answeredFrom = reply->url();
    if (!refused.isEmpty()) {
        answer.error = QStringLiteral("redirect to %1 refused").arg(refused.toString(QUrl::RemoveUserInfo));
    } else if (reply->error() == QNetworkReply::NoError && status == 200) {
        answer.status = 200;
        answer.body = reply->readAll();
        answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        answer.etag = QString::fromLatin1(reply->rawHeader("ETag"));
        answer.lastModified = QString::fromLatin1(reply->rawHeader("Last-Modified"));
    } else if (status == 304) {
        answer.status = 304;
        answer.etag = job.etag;
        answer.lastModified = job.lastModified;
    } else {
        answer.error = reply->errorString();
    }
    done(job);
    emit Answered(answer);
    startMore();
    if (FRunning == 0 && FQueue.isEmpty())
        emit Idle();
}

void TUpdateChecker::done(const TJob &job)
{
    --FRunning;
    if (int &n = FPerHost[hostOf(job.contents)]; --n <= 0)
        FPerHost.remove(hostOf(job.contents));
    if (int &n = FPerSite[siteOf(job.contents)]; --n <= 0)
        FPerSite.remove(siteOf(job.contents));
    FAsked.remove(job.book);
}
