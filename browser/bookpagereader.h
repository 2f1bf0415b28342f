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

signals:
    void read(quint64 id, const Reading::TChapter &chapter);

private:
    struct TState;
    TState *d;
};
