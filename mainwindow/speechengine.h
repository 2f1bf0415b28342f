#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>

class QThread;
class TSpeechWorker;

// The system's speech, through Qt TextToSpeech, on a thread of its own:
// opening speech-dispatcher and listing its voices takes more than a
// second, and the window must not wait for it.
// Owns: the thread and the engine on it.
// Speaks one text at a time, each under a number: started() when its sound
// begins, finished() when it has all been said. A text stopped, or replaced
// by the next, is never finished.
class TSpeechEngine : public QObject
{
    Q_OBJECT

public:
    // engine: a Qt TextToSpeech engine's name; empty for the system's own.
    explicit TSpeechEngine(const QString &engine, QObject *parent = nullptr);
    ~TSpeechEngine() override;

    enum class TState { Closed, Opening, Ready, Failed };
    // Opens the engine, once (again after a failure); opened() answers.
    void Open();
    TState State() const { return FState; }
    // Why the engine could not be opened, for the reader.
    QString Problem() const { return FProblem; }
    // The voices offered: Chinese ones first (Mandarin before the others);
    // when there is none, the voices of the system's language.
    const QStringList &Voices() const { return FVoices; }
    // The voice taken when the reader chose none: Chinese when there is one.
    QString DefaultVoice() const { return FDefaultVoice; }
    bool HasChineseVoice() const { return FHasChinese; }

    void SetVoice(const QString &name);
    void SetRate(double rate);     // -1 … 1
    void SetPitch(double pitch);   // -1 … 1
    void SetVolume(double volume); // 0 … 1
    quint64 Say(const QString &text);
    void Stop();

signals:
    void opened(bool ok);
    void started(quint64 id);
    void finished(quint64 id);
    // The engine gave up on the text under way (or on everything).
    void failed(const QString &problem);

private:
    void close();
    QThread *FThread = nullptr;
    TSpeechWorker *FWorker = nullptr;
    TState FState = TState::Closed;
    QString FEngine, FProblem, FDefaultVoice;
    QStringList FVoices;
    bool FHasChinese = false;
    quint64 FLastId = 0;
};
