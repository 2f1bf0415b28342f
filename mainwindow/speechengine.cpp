#include "speechengine.h"

#include <QtCore/QHash>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTextToSpeech/QTextToSpeech>
#include <QtTextToSpeech/QVoice>

#include <memory>

namespace {

// How Chinese a voice is: 0 not at all, then Cantonese and the others, then
// Mandarin. espeak-ng's Mandarin has no locale Qt knows ("cmn"): it is known
// by its name.
int chineseRank(const QVoice &voice)
{
    const QString name = voice.name();
    const QLocale locale = voice.locale();
    if (name.contains(QLatin1String("Mandarin"), Qt::CaseInsensitive) || name.contains(QStringLiteral("普通话"))
        || (locale.language() == QLocale::Chinese && locale.territory() != QLocale::HongKong))
        return 3;
    if (locale.language() == QLocale::Chinese || locale.language() == QLocale::Cantonese
        || name.contains(QLatin1String("Cantonese"), Qt::CaseInsensitive))
        return 2;
    if (name.contains(QLatin1String("Chinese"), Qt::CaseInsensitive) || name.contains(QStringLiteral("中文")))
        return 1;
    return 0;
}

} // namespace

// Lives on the engine's thread; every call reaches it queued.
class TSpeechWorker : public QObject
{
    Q_OBJECT

public:
    explicit TSpeechWorker(const QString &engine) : FEngineName(engine)
    {
        FSettle.setSingleShot(true);
        FSettle.setInterval(kSettleMs);
        connect(&FSettle, &QTimer::timeout, this, [this] {
            FSettling = false;
            FBusy = false;
            if (FCurrent)
                send();
        });
    }

    void open()
    {
        FTts = FEngineName.isEmpty() ? std::make_unique<QTextToSpeech>() : std::make_unique<QTextToSpeech>(FEngineName);
        if (FTts->state() == QTextToSpeech::Error) {
            emit openedOn(false, FTts->errorString(), {}, {}, false);
            return;
        }
        connect(FTts.get(), &QTextToSpeech::stateChanged, this, &TSpeechWorker::stateChanged);
        // Every locale's voices, once: a Chinese voice may stand under a
        // locale of its own, or under none the system knows.
        QList<std::pair<int, QVoice>> chinese;
        QList<QVoice> own = FTts->availableVoices();
        const QLocale was = FTts->locale();
        QList<QLocale> locales = FTts->availableLocales();
        for (const QLocale &l : locales) {
            const bool worth = l == QLocale::c() || l.language() == QLocale::Chinese || l.language() == QLocale::Cantonese;
            if (!worth && l != was)
                continue;
            if (l != FTts->locale())
                FTts->setLocale(l);
            for (const QVoice &v : FTts->availableVoices()) {
                FAll.insert(v.name(), v);
                if (const int rank = chineseRank(v))
                    chinese.append({rank, v});
            }
        }
        if (FTts->locale() != was)
            FTts->setLocale(was);
        for (const QVoice &v : own)
            FAll.insert(v.name(), v);
        std::stable_sort(chinese.begin(), chinese.end(), [](const auto &a, const auto &b) {
            // Plain voices before their variants ("…+Annie"), within a rank.
            if (a.first != b.first)
                return a.first > b.first;
            return !a.second.name().contains(u'+') && b.second.name().contains(u'+');
        });
        QStringList names;
        for (const auto &c : chinese)
            if (!names.contains(c.second.name()))
                names << c.second.name();
        const bool hasChinese = !names.isEmpty();
        if (!hasChinese)
            for (const QVoice &v : own)
                names << v.name();
        const QString chosen = hasChinese ? names.first() : (own.isEmpty() ? QString() : FTts->voice().name());
        if (hasChinese)
            FTts->setVoice(FAll.value(chosen));
        emit openedOn(true, QString(), names, chosen, hasChinese);
    }

    void setVoice(const QString &name)
    {
        if (FTts && FAll.contains(name))
            FTts->setVoice(FAll.value(name));
    }
    void setRate(double v) { if (FTts) FTts->setRate(v); }
    void setPitch(double v) { if (FTts) FTts->setPitch(v); }
    void setVolume(double v) { if (FTts) FTts->setVolume(v); }

    void say(quint64 id, const QString &text)
    {
        if (!FTts)
            return;
        FCurrent = id;
        FSpeaking = false;
        FText = text;
        if (FBusy || FSettling) {
            // Something said before may still sound, or its end still be on
            // its way: the new text goes out once that has settled, so that
            // the old text's events are never taken for the new one's.
            cancel();
            return;
        }
        send();
    }

    void stop()
    {
        FCurrent = 0;
        FSpeaking = false;
        if (FBusy)
            cancel();
    }

signals:
    void openedOn(bool ok, const QString &problem, const QStringList &voices, const QString &chosen, bool chinese);
    void startedOn(quint64 id);
    void finishedOn(quint64 id);
    void failedOn(const QString &problem);

private:
    // The engine's state follows its events, which come a while after a
    // text is sent: a text just sent still reads as Ready, and is stopped
    // all the same.
    void cancel()
    {
        FTts->stop();
        FSettling = true;
        FSettle.start();
    }

    void send()
    {
        FBusy = true;
        FTts->say(FText);
        if (FTts->state() == QTextToSpeech::Error) {
            FBusy = false;
            emit failedOn(FTts->errorString());
        }
    }

    void stateChanged(QTextToSpeech::State state)
    {
        if (FSettling) {
            // The stopped text's own events: wait a little past the last.
            FSettle.start();
            return;
        }
        if (state == QTextToSpeech::Ready)
            FBusy = false;
        if (!FCurrent)
            return;
        switch (state) {
        case QTextToSpeech::Speaking:
            if (!FSpeaking) {
                FSpeaking = true;
                emit startedOn(FCurrent);
            }
            break;
        case QTextToSpeech::Ready:
            // The end of what was stopped comes as Ready too: only a text
            // that began is done.
            if (FSpeaking) {
                const quint64 id = FCurrent;
                FCurrent = 0;
                FSpeaking = false;
                emit finishedOn(id);
            }
            break;
        case QTextToSpeech::Error: {
            FCurrent = 0;
            FSpeaking = false;
            FBusy = false;
            emit failedOn(FTts->errorString());
            break;
        }
        default:
            break;
        }
    }

    static constexpr int kSettleMs = 150;
    const QString FEngineName;
    std::unique_ptr<QTextToSpeech> FTts;
    QTimer FSettle{this}; // a child: it moves to the engine's thread with the worker
    QString FText;         // the text under FCurrent
    bool FBusy = false;     // a text was sent, and its end not seen
    bool FSettling = false; // a text was stopped: its last events are waited out
    QHash<QString, QVoice> FAll;
    quint64 FCurrent = 0;
    bool FSpeaking = false;
};

TSpeechEngine::TSpeechEngine(const QString &engine, QObject *parent) : QObject(parent), FEngine(engine)
{
}

TSpeechEngine::~TSpeechEngine()
{
    close();
}

void TSpeechEngine::close()
{
    if (FThread) {
        disconnect(FWorker, nullptr, this, nullptr);
        // The engine goes on its own thread, and the thread ends with it.
        // Opening can still be under way: the window waits a little, never
        // for ever, and a thread still busy is left to end on its own.
        QMetaObject::invokeMethod(FWorker, [w = FWorker] {
            w->stop();
            delete w;
            QThread::currentThread()->quit();
        }, Qt::QueuedConnection);
        if (!FThread->wait(3000)) {
            qWarning("speech: the engine did not close in time; left to end on its own");
            FThread->setParent(nullptr);
            connect(FThread, &QThread::finished, FThread, &QObject::deleteLater);
        } else {
            delete FThread;
        }
        FThread = nullptr;
        FWorker = nullptr;
    }
}

void TSpeechEngine::Open()
{
    // Tried again after a failure: the reader may have installed what was missing.
    if (FState == TState::Failed) {
        close();
        FState = TState::Closed;
    }
    if (FState != TState::Closed)
        return;
    FState = TState::Opening;
    FThread = new QThread(this);
    FThread->setObjectName(QStringLiteral("speech"));
    FWorker = new TSpeechWorker(FEngine);
    FWorker->moveToThread(FThread);
    connect(FWorker, &TSpeechWorker::openedOn, this,
            [this](bool ok, const QString &problem, const QStringList &voices, const QString &chosen, bool chinese) {
                FState = ok ? TState::Ready : TState::Failed;
                FProblem = problem;
                FVoices = voices;
                FDefaultVoice = chosen;
                FHasChinese = chinese;
                emit opened(ok);
            });
    connect(FWorker, &TSpeechWorker::startedOn, this, &TSpeechEngine::started);
    connect(FWorker, &TSpeechWorker::finishedOn, this, &TSpeechEngine::finished);
    connect(FWorker, &TSpeechWorker::failedOn, this, &TSpeechEngine::failed);
    FThread->start();
    QMetaObject::invokeMethod(FWorker, &TSpeechWorker::open, Qt::QueuedConnection);
}

void TSpeechEngine::SetVoice(const QString &name)
{
    if (FWorker)
        QMetaObject::invokeMethod(FWorker, [w = FWorker, name] { w->setVoice(name); }, Qt::QueuedConnection);
}

void TSpeechEngine::SetRate(double rate)
{
    if (FWorker)
        QMetaObject::invokeMethod(FWorker, [w = FWorker, rate] { w->setRate(rate); }, Qt::QueuedConnection);
}

void TSpeechEngine::SetPitch(double pitch)
{
    if (FWorker)
        QMetaObject::invokeMethod(FWorker, [w = FWorker, pitch] { w->setPitch(pitch); }, Qt::QueuedConnection);
}

void TSpeechEngine::SetVolume(double volume)
{
    if (FWorker)
        QMetaObject::invokeMethod(FWorker, [w = FWorker, volume] { w->setVolume(volume); }, Qt::QueuedConnection);
}

quint64 TSpeechEngine::Say(const QString &text)
{
    const quint64 id = ++FLastId;
    if (FWorker)
        QMetaObject::invokeMethod(FWorker, [w = FWorker, id, text] { w->say(id, text); }, Qt::QueuedConnection);
    return id;
}

void TSpeechEngine::Stop()
{
    if (FWorker)
        QMetaObject::invokeMethod(FWorker, [w = FWorker] { w->stop(); }, Qt::QueuedConnection);
}

#include "speechengine.moc"
