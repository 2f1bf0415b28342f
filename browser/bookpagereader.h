#pragma once

#include "readingtext.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>

// Finds the chapter in a page the program fetched on its own, as the reading
// view finds it in the page shown: the same finder script, run in a hidden
// page of a profile of its own (no cookies, no cache on disk), with scripts,
// pictures and every request of the page's own turned off. The page's links
// are read as if it stood at its own address.
class TBookPageReader : public QObject
{
    Q_OBJECT

public:
    explicit TBookPageReader(QObject *parent = nullptr);
    ~TBookPageReader() override;

    // Pages are read one at a time, in the order asked; answered once each
    // by read(), also when nothing is found (chapter.found false).
    quint64 Read(const QString &html, const QUrl &address);
    void CancelAll();

    // The page as it is read: its <script> and <style> elements and its
    // comments cut out (an unclosed one to the end), in time linear in its
    // length. The engine takes a page of at most 2 MB once encoded; a page
    // still larger after this is answered as one with no chapter.
    static QString StripForReading(const QString &html);
    // A fetched page's bytes as Read takes them: decoded as its answer and
    // its own meta say, then stripped. Empty when that fails (out of
    // memory); meant for a worker thread.
    static QString Prepare(const QByteArray &body, const QByteArray &contentType);

signals:
    void read(quint64 id, const Reading::TChapter &chapter);

private:
    struct TState;
    TState *d;
};
