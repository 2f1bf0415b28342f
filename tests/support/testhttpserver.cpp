/*
 * Serves HTTP over the loopback address for tests. Each connection's bytes are buffered until the
 * headers and any Content-Length body have arrived. The request is then parsed, appended to the
 * log, and answered at once or after the set delay. Answers come from a route keyed by target or
 * path, else from a file under the served folder, else a one-pixel picture or a 404. Answers can
 * also hang, be cut short or trickle, and the log entry records the bytes built and when the
 * answer was written out.
 */
#include "testhttpserver.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QTcpSocket>

TestHttpServer::TestHttpServer(QObject *parent) : QObject(parent)
{
    connect(&FServer, &QTcpServer::newConnection, this, &TestHttpServer::onConnection);
    // Port 0 lets the system pick a free port, which port() and url() then report; if listening
    // fails, the run ends.
    if (!FServer.listen(QHostAddress::LocalHost, 0))
        qFatal("test server cannot listen: %s", qPrintable(FServer.errorString()));
}

QString TestHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void TestHttpServer::route(const QByteArray &pathOrUrl, const Response &response)
{
    // A later route for the same key replaces the earlier one.
    FRoutes.insert(pathOrUrl, response);
}

int TestHttpServer::countRequests(const QByteArray &pathPart) const
{
    int n = 0;
    // This matches any substring of the raw target, so "1.html" also counts "11.html" and
    // proxy-form targets.
    for (const auto &r : FLog)
        if (r.target.contains(pathPart))
            ++n;
    return n;
}

void TestHttpServer::onConnection()
{
    while (QTcpSocket *socket = FServer.nextPendingConnection()) {
        // The buffer belongs to this connection's readyRead handler and collects partial reads
        // across signals.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const int end = buffer->indexOf("\r\n\r\n");
            // If a request is split across packets, it waits for the next readyRead.
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            qint64 length = 0;
            // "content-length:" is 15 characters, which mid(15) skips; with no such header the
            // body is taken as empty.
            for (const QByteArray &line : lines)
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            // For example, headers ending at offset 100 with Content-Length 20 need 124 buffered
            // bytes.
            if (buffer->size() < end + 4 + length)
                return; // the body is still on its way
            const QByteArray body = buffer->mid(end + 4, length);
            // Anything past this body is dropped, so one request per connection is read.
            buffer->clear();
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            Request req;
            req.body = body;
            req.method = first.value(0);
            req.target = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // An origin-form target keeps its query in path; for an absolute target QUrl::path()
            // drops it.
            req.path = req.target.startsWith('/') ? req.target : QUrl(QString::fromLatin1(req.target)).path(QUrl::FullyEncoded).toLatin1();
            req.arrivedMs = QDeadlineTimer::current().deadline();
            FLog.append(req);
            // An index, not a reference, is passed on because later appends may reallocate FLog.
            const qsizetype at = FLog.size() - 1;
            if (FDelayMs <= 0) {
                answer(socket, req, at);
                return;
            }
            // The socket may be deleted on disconnect before the delay ends; the QPointer then
            // skips the answer.
            QPointer<QTcpSocket> later(socket);
            QTimer::singleShot(FDelayMs, this, [this, later, req, at] {
                if (later)
                    answer(later, req, at);
            });
        });
    }
}

void TestHttpServer::answer(QTcpSocket *socket, const Request &req, qsizetype logIndex)
{
    Response resp;
    QByteArray pathOnly = req.path;
    const int q = pathOnly.indexOf('?');
    if (q >= 0)
        pathOnly.truncate(q);
    QByteArray targetOnly = req.target;
    if (const int tq = targetOnly.indexOf('?'); tq >= 0)
        targetOnly.truncate(tq);
    // Lookups run from most to least specific, so "GET /a.html?x=1" with only "/a.html" routed
    // matches the second check.
    if (FRoutes.contains(req.target))
        resp = FRoutes.value(req.target);
    else if (FRoutes.contains(targetOnly))
        resp = FRoutes.value(targetOnly);
    else if (FRoutes.contains(req.path))
        resp = FRoutes.value(req.path);
    else if (FRoutes.contains(pathOnly))
        resp = FRoutes.value(pathOnly);
    else {
        // The path is percent-decoded before being appended to FDir, so "/b%20c.html" reads FDir +
        // "/b c.html".
        QFile file(FDir + QString::fromUtf8(QByteArray::fromPercentEncoding(pathOnly)));
        if (!FDir.isEmpty() && QFileInfo(file).isFile() && file.open(QIODevice::ReadOnly)) {
            resp.body = file.readAll();
            resp.contentType = file.fileName().endsWith(".html") ? "text/html" : "application/octet-stream";
        } else if (req.headers.value("accept").startsWith("image/")) {
            // Real sites answer for their pictures; a page whose onerror
            // swaps in another picture would otherwise ask forever.
            resp.contentType = "image/gif";
            resp.body = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
        } else {
            resp.status = 404;
            resp.body = "not found";
            resp.contentType = "text/plain";
        }
    }
    if (resp.hang)
        return; // the socket stays open and silent
    // A conditional request for what has not changed costs a 304, as at real sites.
    for (const auto &h : resp.headers) {
        // When a route has a non-empty ETag and the request's If-None-Match equals it, the answer
        // becomes a 304 with an empty body; its headers are still sent.
        if (h.first.compare("ETag", Qt::CaseInsensitive) == 0 && !h.second.isEmpty()
            && req.headers.value("if-none-match") == h.second) {
            resp.status = 304;
            resp.body.clear();
        }
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + (resp.status < 400 ? " OK" : " Error") + "\r\n";
    out += "Content-Type: " + resp.contentType + "\r\n";
    // For HEAD the length still names the full body, which is then left out.
    out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto &h : resp.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    if (req.method != "HEAD")
        out += resp.body;
    // This counts the whole answer as built, even when a cut or trickle sends less or sends it
    // later.
    if (logIndex >= 0 && logIndex < FLog.size())
        FLog[logIndex].responseBytes = out.size();
    if (resp.cutAfter >= 0 && req.method != "HEAD") {
        // A connection lost on the way: fewer bytes than Content-Length said.
        socket->write(out.left(out.size() - resp.body.size() + resp.cutAfter));
        socket->disconnectFromHost();
        return;
    }
    if (resp.trickleMs > 0 && req.method != "HEAD") {
        // For example, a 5000-byte body sends the headers plus 2048 bytes now and 2952 after
        // trickleMs.
        const qsizetype first = out.size() - resp.body.size() + qMin<qsizetype>(2048, resp.body.size());
        socket->write(out.left(first));
        QPointer<QTcpSocket> s(socket);
        const QByteArray rest = out.mid(first);
        // The timer is parented to the socket, and the QPointer also guards it; answeredMs is set
        // only once the rest is written.
        QTimer::singleShot(resp.trickleMs, socket, [this, s, rest, logIndex] {
            if (s) {
                s->write(rest);
                s->disconnectFromHost();
                if (logIndex >= 0 && logIndex < FLog.size())
                    FLog[logIndex].answeredMs = QDeadlineTimer::current().deadline();
            }
        });
        return;
    }
    socket->write(out);
    socket->disconnectFromHost();
    // For a cut answer this line is never reached, so answeredMs stays -1.
    if (logIndex >= 0 && logIndex < FLog.size())
        FLog[logIndex].answeredMs = QDeadlineTimer::current().deadline();
}
