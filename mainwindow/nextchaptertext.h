#pragma once

#include "readingtext.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>

class TBookFetcher;
class TBookPageReader;

// The text of the chapter after the one being read aloud, fetched while it
// is read: at the chapter's end the voice goes on from it at once, whatever
// the site's speed. Fetched on the program's own connections (never with the
// reader's cookies), found as the reading view finds a chapter, cleaned by
// the reader's rules and converted as the view converts.
// Owns: its fetcher and its page reader. Needs: nothing but what Ask gives.
class TNextChapterText : public QObject
{
    Q_OBJECT

public:
    explicit TNextChapterText(const QByteArray &userAgent, QObject *parent = nullptr);
    ~TNextChapterText() override;

    // In place of any chapter asked before.
    void Ask(const QUrl &url, const Reading::TRules &rules, Chinese::TConvert convert);
    void Cancel();
    QUrl Asked() const { return FUrl; }

signals:
    // The paragraphs of url, as the view will show them; none when the page
    // did not come or held no chapter.
    void ready(const QUrl &url, const QStringList &paragraphs);

private:
    TBookFetcher *FFetcher;
    TBookPageReader *FReader;
    QUrl FUrl;
    quint64 FSerial = 0, FFetchId = 0, FReadId = 0;
    Reading::TRules FRules;
    Chinese::TConvert FConvert = Chinese::TConvert::None;
};
