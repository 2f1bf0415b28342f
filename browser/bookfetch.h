#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

class QNetworkAccessManager;

// Fetches the pages of a book the reader saves to a file, on the program's
// own connections: never the engine's, so never with the reader's cookies or
// a login. Polite to the site: one request at a time per site, a pause
// between them, a 429 or 503 answer's Retry-After honoured, three tries a
// page. Redirects only to http(s) on the same site (TUpdateChecker's rule);
// bodies bounded.
class TBookFetcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTries = 3;
    static constexpr int kTimeoutMs = 30000; // without a byte; a try takes at most four times this in all
    static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;
    static constexpr int kDefaultPauseMs = 1000;
    // Retry-After beyond this is not waited for: the page fails.
    static constexpr int kMaxRetryAfterMs = 120000;

    struct TAnswer {
        quint64 id = 0;
        QUrl asked;
        QUrl answeredFrom; // after redirects: the page's links are relative to it
        int status = 0;    // the HTTP status of the last try; 0 when none came
        bool ok = false;   // a 2xx answer with its body whole
        QByteArray body, contentType;
        QString error;     // for the reader, when not ok
    };

    explicit TBookFetcher(QObject *parent = nullptr);
    ~TBookFetcher() override;

    void SetUserAgent(const QByteArray &agent);
    // Through this HTTP proxy (tests stand in for real sites with it); none: the system's.
    void SetProxy(const QString &host, quint16 port);
    void SetPauseMs(int ms);
    // How long a request may go without a byte before it is given up
    // (kTimeoutMs unless set; tests shorten it).
    void SetTimeoutMs(int ms);

    // Queued behind the site's other requests; answered once by fetched().
    quint64 Fetch(const QUrl &url);
    // Drops every request queued or under way; none of them is answered.
    void CancelAll();
    int Pending() const;

    // How long a Retry-After header asks to wait, in ms from now: a count of
    // seconds or an HTTP date (a date past is 0); -1 when there is none or
    // it cannot be read.
    static qint64 RetryAfterMs(const QByteArray &value, const QDateTime &now);

signals:
    void fetched(const TBookFetcher::TAnswer &answer);

private:
    struct TState;
    TState *d;
};
