#pragma once

#include "sentences.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

class QSettings;
class QToolButton;
class QWidget;
class TBrowserView;
class TNextChapterText;
class TSpeechEngine;

// How the voice sounds, in "Lekto.ini" under [readAloud].
struct TSpeechSettings {
    QString voice;  // the engine's name of it; empty: a Chinese voice when there is one
    double rate = 0, pitch = 0; // -1 … 1, 0 the voice's own
    double volume = 1;          // 0 … 1
    QString engine;             // a Qt TextToSpeech engine; empty: the system's own

    static TSpeechSettings Load(QSettings &settings);
    void Save(QSettings &settings) const;
    bool operator==(const TSpeechSettings &) const = default;
};

// Reading aloud (朗读): F8 starts, pauses and resumes, Shift+F8 stops; a
// sentence at a time, the sentence read marked in the reading view and kept
// in sight; at a chapter's end the next chapter, whose text was fetched while
// this one was read, goes on at once while the view turns to it (so the
// history records it as reading does). A turn of the reader's makes it go on
// from the new chapter's start. Alt+↑ and Alt+↓ go to the paragraph before
// and after; a double click on a paragraph reads from there.
// Owns: the speech engine (opened at the first F8, on a thread of its own),
// the sentences of the chapter read, the next chapter's text, the sleep
// timer, the voice settings and the corner button beside the reading
// view's "Aa".
// Needs: the main view, the area the view sits in (for the button), the
// settings file, and the user agent for the next chapter's fetch.
class TReadAloud : public QObject
{
    Q_OBJECT

public:
    TReadAloud(TBrowserView &view, QWidget &area, const QString &settingsFile, QObject *parent = nullptr);
    ~TReadAloud() override;

    enum class TState { Off, Opening, Reading, Paused };
    TState State() const { return FState; }

    void Toggle(); // F8
    void Stop();   // Shift+F8
    // The window closes: the voice stops, silently.
    void Shutdown() { stopWith({}); }
    // Keys taken while it reads: Alt+↑, Alt+↓.
    bool TakeKey(int key, Qt::KeyboardModifiers modifiers);
    // The main view's page has completed (after the reading view took it).
    void PageComplete();
    // Goes on from that paragraph of the chapter shown.
    void ReadFromParagraph(int paragraph);

    enum class TSleep { None, Minutes15, Minutes30, Minutes60, Minutes90, ChapterEnd };
    void SetSleep(TSleep sleep);
    TSleep Sleep() const { return FSleep; }
    // Stops at the end of the sentence read when ms have passed.
    void SetSleepAfterMs(qint64 ms);

    const TSpeechSettings &Settings() const { return FSettings; }
    void SetSettings(const TSpeechSettings &settings);
    TSpeechEngine &Engine() { return *FEngine; }
    // The voice settings and the sleep timer, for the reading view's panel.
    QWidget *MakeSettingsSection(QWidget *parent);
    // Puts the corner button beside the reading view's own, shown with it.
    void PlaceBeside(QToolButton *button);
    QToolButton *Button() const { return FButton; }

    // Where it is: the chapter read and its sentences.
    QUrl Chapter() const { return FChapter; }
    const QStringList &Paragraphs() const { return FParagraphs; }
    int SentenceIndex() const { return FIndex; }
    Speech::TSentence Sentence() const;
    // Whether the sentence read is marked in the view.
    bool Marks() const { return FInView; }
    // Whether the next chapter's text has come, ready for the turn.
    bool NextTextReady() const { return FNextReady && !FNextParagraphs.isEmpty(); }

signals:
    void passingHint(const QString &text);
    void stateChanged(TReadAloud::TState state);
    // The sound of a sentence began; msecs since the epoch.
    void sentenceStarted(const QUrl &chapter, int index, qint64 atMs);
    void sentenceFinished(const QUrl &chapter, int index, qint64 atMs);
    // The reader's F8 (or the button) came at atMs.
    void asked(qint64 atMs);

private:
    void setState(TState state);
    void begin(int paragraph);
    void takeParagraphs(const QStringList &paragraphs, bool inView, const QUrl &chapter, int paragraph);
    void speakCurrent();
    void finishedSentence(quint64 id);
    void chapterEnd();
    void askNext();
    void adoptShown();
    void stopWith(const QString &hint);
    int firstSentenceOf(int paragraph) const;
    void applySettings();
    // What the reader is told when there is no speech engine.
    static QString missingEngine();
    void updateButton();

    TBrowserView &FView;
    QWidget &FArea;
    const QString FSettingsFile;
    TSpeechSettings FSettings;
    TSpeechEngine *FEngine;
    TNextChapterText *FNext;
    TState FState = TState::Off;
    quint64 FRun = 0; // moves when a reading starts afresh or stops: older answers are dropped
    QUrl FChapter;    // the page whose text is read
    QStringList FParagraphs;
    QList<Speech::TSentence> FSentences;
    int FIndex = 0;
    bool FInView = false; // the paragraphs are the reading view's shown now
    quint64 FUtterance = 0;
    QTimer FWatchdog;     // a sentence whose sound never begins
    int FSilentSentences = 0; // in a row
    QTimer FTurnWait;     // a chapter asked for that never comes
    bool FChapterPage = false; // the page read has chapter links
    // The chapter after: where it is, and its text once fetched.
    QUrl FNextUrl;
    QStringList FNextParagraphs;
    bool FNextReady = false;
    QUrl FTurnTo;             // the view was sent there by us
    bool FWaitForPage = false; // the next text did not come: the page is waited for
    bool FAheadOfView = false; // reading a chapter the view does not show yet
    bool FEndWhileAhead = false;
    TSleep FSleep = TSleep::None;
    QTimer FSleepTimer;
    bool FSleepDue = false;
    int FStartParagraph = -1; // asked for by a double click or a key, before the text came
    QToolButton *FButton = nullptr;
    QPointer<QToolButton> FBeside;
};
