/*
 * Turns one chapter's address into the paragraphs the reading view would show for it. Ask starts a
 * fetch, the page is decoded off the window's thread, the page reader finds the chapter, and its
 * lines are cleaned by the rules and converted before ready is emitted. FFetchId, FReadId and
 * FSerial tie each answer to the latest Ask, so after Cancel or a newer Ask, answers still on
 * their way emit nothing.
 */
#include "nextchaptertext.h"

#include "bookfetch.h"
#include "bookpagereader.h"

#include <QtConcurrent/QtConcurrent>

TNextChapterText::TNextChapterText(const QByteArray &userAgent, QObject *parent)
    : QObject(parent), FFetcher(new TBookFetcher(this)), FReader(new TBookPageReader(this))
{
    // One page, asked by a reader who listens: no pause before it.
    FFetcher->SetPauseMs(0);
    FFetcher->SetUserAgent(userAgent);
    connect(FFetcher, &TBookFetcher::fetched, this, [this](const TBookFetcher::TAnswer &answer) {
        // Only the id last returned by Fetch counts; the answer to a fetch cancelled or replaced
        // is dropped here.
        if (answer.id != FFetchId)
            return;
        FFetchId = 0;
        if (!answer.ok) {
            emit ready(FUrl, {});
            return;
        }
        // The serial is taken before decoding: if Cancel or Ask runs meanwhile, FSerial has moved
        // on and the decoded page is never read.
        const quint64 serial = FSerial;
        const QUrl from = answer.answeredFrom.isValid() ? answer.answeredFrom : answer.asked;
        // Decoding a large page takes a while: not on the window's thread.
        QtConcurrent::run([body = answer.body, type = answer.contentType] { return TBookPageReader::Prepare(body, type); }).then(this, [this, serial, from](const QString &html) {
            if (serial == FSerial)
                FReadId = FReader->Read(html, from);
        });
    });
    connect(FReader, &TBookPageReader::read, this, [this](quint64 id, const Reading::TChapter &chapter) {
        if (id != FReadId)
            return;
        FReadId = 0;
        QStringList paragraphs;
        if (chapter.found)
            paragraphs = Chinese::TConverter::Shared().Convert(FConvert, FRules.Clean(chapter.lines));
        emit ready(FUrl, paragraphs);
    });
}

TNextChapterText::~TNextChapterText()
{
    Cancel();
}

void TNextChapterText::Ask(const QUrl &url, const Reading::TRules &rules, Chinese::TConvert convert)
{
    Cancel();
    FUrl = url;
    FRules = rules;
    FConvert = convert;
    FFetchId = FFetcher->Fetch(url);
}

void TNextChapterText::Cancel()
{
    ++FSerial;
    FFetchId = FReadId = 0;
    FUrl.clear();
    FFetcher->CancelAll();
    FReader->CancelAll();
}
