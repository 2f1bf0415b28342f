#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <QtNetwork/QNetworkRequest>

class QNetworkAccessManager;
class QNetworkReply;

// Asks sites for books' contents pages in the background, on its own
// connections: never the engine's, so never with the reader's cookies, a
// login or a paid chapter bought on the way; no script runs, no picture or
// other part of the page is fetched, nothing enters any history.
class TUpdateChecker : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPerHost = 2;     // requests to one host at a time
    static constexpr int kInAll = 6;       // and in all
    static constexpr int kTimeoutMs = 15000;
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024; // a contents page larger than this is none
    // Books of one site asked in one round (counting those still asked from
    // the last): a site whose chapters each look like a book of their own
    // would otherwise get hundreds of requests at every look. The rest are
    // still due, and go at the next look.
    static constexpr int kPerSiteInRound = 20;

    struct TJob {
        QString book;   // the history's key of the book
        QUrl contents;  // where its chapters are listed
        QString etag, lastModified; // from the last answer for this address, if any
        // The scheme of contents is a guess (the history keeps none): the
        // page is asked over https first, and over plain http only when
        // https cannot be reached. An address with a port of its own is
        // asked as given.
        bool schemeGuessed = false;
    };
    struct TAnswer {
        QString book;
        QUrl contents;
        QUrl answeredFrom; // where the page came from after redirects: its links are relative to it
        int status = 0; // 200, 304, or 0 when nothing usable came
        QByteArray body, contentType;
        QString etag, lastModified;
        QString error;
    };

    explicit TUpdateChecker(QObject *parent = nullptr);
    ~TUpdateChecker() override;

    // A browser's name for the requests: sites turn away other names.
    void SetUserAgent(const QByteArray &agent) { FUserAgent = agent; }
    // Requests go through this HTTP proxy (tests and benchmarks stand in for
    // real sites with it); none: the system's.
    void SetProxy(const QString &host, quint16 port);

    // Queued; a book already queued or being asked is not asked twice, and
    // a site's books beyond kPerSiteInRound are left for a later round,
    // without an answer. Answers how many books were taken.
    int Check(const QList<TJob> &jobs);
    // Everything queued or running given up, without answers.
    void Stop();
    int Pending() const { return int(FQueue.size()) + FRunning; }

    // Whether a request for from may follow its redirect to to: over http or
    // https (never from https down to http), to the same host (or the same
    // with or without "www.") on the same port (80 to 443 for a move to
    // https), with no name or password; and never into this machine or the
    // local network from elsewhere.
    static bool MayRedirect(const QUrl &from, const QUrl &to);
    // Whether host names this machine or an address of a local network
    // (loopback, private, link-local, a name with no dot or under .local).
    static bool IsLocalHost(const QString &host);

    // What every request the program makes on its own shares: a manager
    // that keeps no cookie and gives none, and a request that carries no
    // name or password, no cached login, and is neither taken from nor put
    // into a cache.
    static void KeepNoCookies(QNetworkAccessManager *net);
    static QNetworkRequest OwnRequest(const QUrl &address, const QByteArray &userAgent);

signals:
    void Answered(const TUpdateChecker::TAnswer &answer);
    void Idle(); // the last answer of a round is out

private:
    void startMore();
    void start(const TJob &job);
    // What became of one request on its way.
    struct THops {
        bool guess = false;      // https tried for a scheme not known
        bool redirected = false; // the site answered with a redirect
        QUrl refused;            // the redirect not followed
    };
    void ask(const TJob &job, const QUrl &url);
    void finished(QNetworkReply *reply, const TJob &job, const THops &hops);
    void done(const TJob &job);

    QNetworkAccessManager *FNet;
    QList<TJob> FQueue;
    QHash<QString, int> FPerHost;
    QHash<QString, int> FPerSite; // books queued or running, by site
    QHash<QString, bool> FAsked; // books queued or running
    int FRunning = 0;
    bool FStopping = false;
    QByteArray FUserAgent;
};
