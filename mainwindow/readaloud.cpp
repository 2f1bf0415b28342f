// Reading aloud: the chapter a sentence at a time, on to the next chapter.
#include "readaloud.h"

#include "browserview.h"
#include "dialogs.h"
#include "nextchaptertext.h"
#include "speechengine.h"

#include <QtCore/QDateTime>
#include <QtCore/QSettings>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// A sentence whose sound has not begun by then is passed over; two in a
// row, and the engine is taken to be stuck.
constexpr int kSilentMs = 15000;
// The next chapter waited for, with nothing to say meanwhile.
constexpr int kTurnWaitMs = 30000;

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Two addresses are one page when they differ only in fragment or in "." and ".." path segments.
bool samePage(const QUrl &a, const QUrl &b)
{
    return a.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments)
        == b.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
}

// Keeps the corner button beside the reading view's own.
class TBesideKeeper : public QObject
{
public:
    // follow runs on each show, hide, move or style change of the watched button.
    TBesideKeeper(QObject *parent, std::function<void()> follow) : QObject(parent), FFollow(std::move(follow)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::StyleChange:
            FFollow();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FFollow;
};

} // namespace

// The hint given when no engine could be opened, naming what the platform needs.
QString TReadAloud::missingEngine()
{
#ifdef Q_OS_WIN
    return QStringLiteral("未找到语音引擎：请在 Windows 设置的“语音”中添加中文语音");
#else
    return QStringLiteral("未找到语音引擎：请安装 speech-dispatcher 和 espeak-ng");
#endif
}


TReadAloud::TReadAloud(TBrowserView &view, QWidget &area, const QString &settingsFile, QObject *parent)
    : QObject(parent), FView(view), FArea(area), FSettingsFile(settingsFile)
{
    {
        // The QSettings lives only in this block; what is read is kept in FSettings.
        QSettings settings(FSettingsFile, QSettings::IniFormat);
        FSettings = TSpeechSettings::Load(settings);
    }
    FEngine = new TSpeechEngine(FSettings.engine, this);
    connect(FEngine, &TSpeechEngine::opened, this, [this](bool ok) {
        Dialogs::guarded([&] {
            // Opened for the settings panel alone, it says nothing.
            const bool asked = FState == TState::Opening;
            // A failure only stops reading when F8 was waiting on it; otherwise it is merely
            // logged.
            if (!ok) {
                qInfo("speech: %s", qPrintable(FEngine->Problem()));
                if (asked)
                    stopWith(missingEngine());
                return;
            }
            if (FEngine->Voices().isEmpty()) {
                if (asked)
                    stopWith(QStringLiteral("没有可用的语音：请安装 espeak-ng"));
                return;
            }
            applySettings();
            if (asked && !FEngine->HasChineseVoice())
                emit passingHint(QStringLiteral("没有中文语音，中文可能读不出来：请安装 espeak-ng"));
            // begin starts at a paragraph double-clicked while opening, or at -1 from the first
            // paragraph in view.
            if (asked)
                begin(FStartParagraph);
        });
    });
    connect(FEngine, &TSpeechEngine::started, this, [this](quint64 id) {
        // Only the utterance last given to Say counts; a start of one stopped earlier is ignored.
        if (id != FUtterance)
            return;
        // Sound has begun: the watchdog's wait ends and the count of silent sentences starts over.
        FWatchdog.stop();
        FSilentSentences = 0;
        emit sentenceStarted(FChapter, FIndex, now());
    });
    connect(FEngine, &TSpeechEngine::finished, this,
            [this](quint64 id) { Dialogs::guarded([&] { finishedSentence(id); }); });
    connect(FEngine, &TSpeechEngine::failed, this, [this](const QString &problem) {
        if (FState != TState::Off)
            stopWith(QStringLiteral("朗读出错，已停止：%1").arg(problem));
    });
    FNext = new TNextChapterText(FView.UserAgent(), this);
    connect(FNext, &TNextChapterText::ready, this, [this](const QUrl &url, const QStringList &paragraphs) {
        // Text for any page but the next one now awaited is dropped.
        if (!samePage(url, FNextUrl))
            return;
        FNextParagraphs = paragraphs;
        FNextReady = true;
    });
    FWatchdog.setSingleShot(true);
    FWatchdog.setInterval(kSilentMs);
    connect(&FWatchdog, &QTimer::timeout, this, [this] {
        if (FState != TState::Reading)
            return;
        // The count is reset only when sound begins or reading stops, so one silent sentence is
        // skipped and a second in a row ends reading.
        if (++FSilentSentences >= 2) {
            stopWith(QStringLiteral("语音引擎没有回应，朗读已停止"));
            return;
        }
        Dialogs::guarded([this] {
            FEngine->Stop();
            FUtterance = 0;
            ++FIndex;
            speakCurrent();
        });
    });
    FTurnWait.setSingleShot(true);
    FTurnWait.setInterval(kTurnWaitMs);
    connect(&FTurnWait, &QTimer::timeout, this, [this] {
        // Once PageComplete or adoptShown has cleared the flags, a late timeout does nothing.
        if (FState == TState::Reading && (FWaitForPage || FEndWhileAhead))
            stopWith(QStringLiteral("下一章没有打开，朗读已停止"));
    });
    FSleepTimer.setSingleShot(true);
    connect(&FSleepTimer, &QTimer::timeout, this, [this] {
        // While reading, the stop waits for the sentence being said to finish, as finishedSentence
        // checks FSleepDue; paused or opening, it stops at once.
        FSleep = TSleep::None;
        if (FState == TState::Reading)
            FSleepDue = true; // at the end of the sentence read
        else if (FState != TState::Off)
            stopWith(QStringLiteral("定时已到，朗读已停止"));
    });
    // Another conversion: the same paragraphs, in other characters.
    connect(&FView.Reading(), &TViewReading::rewritten, this, [this] {
        // Ahead of the view, the view still shows the previous chapter, so its rewrite is not
        // adopted.
        if ((FState == TState::Reading || FState == TState::Paused) && !FAheadOfView)
            Dialogs::guarded([this] { adoptShown(); });
    });
    // F9 on the page read: from now on the sentence read is marked there,
    // or no longer.
    connect(&FView.Reading(), &TViewReading::readingOutcome, this, [this](TReadingOutcome outcome) {
        // Ignored while a turn is awaited, while reading ahead of the view, and for any page but
        // the chapter read.
        if ((FState != TState::Reading && FState != TState::Paused) || FAheadOfView || FTurnTo.isValid())
            return;
        const THtmlDocument2 *doc = FView.Doc2();
        if (!doc || !samePage(QUrl(doc->URL), FChapter))
            return;
        if (outcome == TReadingOutcome::Off)
            FInView = false;
        else if (outcome == TReadingOutcome::Shown && !FInView)
            // After the view's own handling of it.
            QTimer::singleShot(0, this, [this] { Dialogs::guarded([this] { adoptShown(); }); });
    });
    // The page goes: the paragraphs marked are no longer there.
    connect(&FView, &TBrowserView::navigationBegun, this, [this] { FInView = false; });
    connect(&FView, &TBrowserView::pageDoubleClicked, this, [this](QPoint point) {
        if (FState == TState::Off)
            return;
        // Each of begin and stopWith raises FRun, so a paragraph that arrives after reading
        // restarted or stopped is dropped.
        const quint64 run = FRun;
        FView.Speech().ParagraphAt(point, [this, run](int paragraph) {
            if (run != FRun || paragraph < 0)
                return;
            // Before the text has come: where it is to start.
            if (FState == TState::Opening)
                FStartParagraph = paragraph;
            else if (FInView)
                ReadFromParagraph(paragraph);
        });
    });

    // Fixed 44 by 26 and hidden until PlaceBeside shows it beside the view's own button.
    FButton = new QToolButton(&FArea);
    FButton->setAutoRaise(true);
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setCursor(Qt::PointingHandCursor);
    FButton->setFixedSize(44, 26);
    FButton->hide();
    connect(FButton, &QToolButton::clicked, this, [this] { Dialogs::guarded([this] { Toggle(); }); });
    updateButton();
}

TReadAloud::~TReadAloud()
{
    // Any view answer still on its way compares its run with FRun and returns without acting.
    ++FRun;
    FState = TState::Off;
}

Speech::TSentence TReadAloud::Sentence() const
{
    // Before the first sentence or past the last: paragraph -1 with no length.
    return FIndex >= 0 && FIndex < FSentences.size() ? FSentences[FIndex] : Speech::TSentence{-1, 0, 0};
}

void TReadAloud::setState(TState state)
{
    // The same state again neither relabels the button nor emits.
    if (FState == state)
        return;
    FState = state;
    updateButton();
    emit stateChanged(state);
}

void TReadAloud::updateButton()
{
    switch (FState) {
    case TState::Off:
    case TState::Opening: FButton->setText(QStringLiteral("朗读")); break;
    case TState::Reading: FButton->setText(QStringLiteral("暂停")); break;
    case TState::Paused: FButton->setText(QStringLiteral("继续")); break;
    }
    FButton->setToolTip(QStringLiteral("朗读（F8：开始、暂停、继续；Shift+F8：停止）"));
}

void TReadAloud::PlaceBeside(QToolButton *button)
{
    FBeside = button;
    if (!button)
        return;
    // Copies the view button's style and visibility and sits 2 pixels left of it: at x 300 with a
    // 44-pixel button, at x 254.
    auto follow = [this] {
        if (!FBeside)
            return;
        FButton->setStyleSheet(FBeside->styleSheet());
        FButton->move(FBeside->x() - FButton->width() - 2, FBeside->y());
        FButton->setVisible(FBeside->isVisible());
        FButton->raise();
    };
    button->installEventFilter(new TBesideKeeper(this, follow));
    follow();
}

void TReadAloud::Toggle()
{
    switch (FState) {
    case TState::Off: {
        emit asked(now());
        const THtmlDocument2 *doc = FView.Doc2();
        // Error pages and the program's own documents hold no text; the state stays Off.
        if (!doc || doc->IsErrorPage || FView.ShowsOwnDocument()) {
            emit passingHint(QStringLiteral("这一页没有可以朗读的正文"));
            return;
        }
        setState(TState::Opening);
        // Ready begins at once; closed or failed, the engine is opened and the opened handler
        // begins; already opening, that handler will.
        switch (FEngine->State()) {
        case TSpeechEngine::TState::Ready:
            if (FEngine->Voices().isEmpty())
                stopWith(QStringLiteral("没有可用的语音：请安装 espeak-ng"));
            else
                begin(FStartParagraph);
            break;
        case TSpeechEngine::TState::Closed:
        case TSpeechEngine::TState::Failed:
            emit passingHint(QStringLiteral("正在启动语音引擎…"));
            FEngine->Open();
            break;
        case TSpeechEngine::TState::Opening: break;
        }
        break;
    }
    case TState::Opening: Stop(); break;
    case TState::Reading:
        // FIndex stays on the sentence cut off, so continuing says it again from its start.
        setState(TState::Paused);
        FEngine->Stop();
        FUtterance = 0;
        FWatchdog.stop();
        emit passingHint(QStringLiteral("朗读已暂停，按 F8 继续"));
        break;
    case TState::Paused:
        setState(TState::Reading);
        speakCurrent();
        break;
    }
}

void TReadAloud::Stop()
{
    if (FState != TState::Off)
        stopWith(QStringLiteral("朗读已停止"));
}

void TReadAloud::stopWith(const QString &hint)
{
    // FRun is raised first, so callbacks already asked for drop their answers; then every turn,
    // fetch and timer is reset.
    ++FRun;
    FEngine->Stop();
    FUtterance = 0;
    FWatchdog.stop();
    FNext->Cancel();
    FNextUrl.clear();
    FNextParagraphs.clear();
    FNextReady = FWaitForPage = FAheadOfView = FEndWhileAhead = FSleepDue = false;
    FTurnTo.clear();
    FTurnWait.stop();
    FStartParagraph = -1;
    FSilentSentences = 0;
    // Whether or not the mark is known to be there: a page left for a
    // download keeps it.
    FView.Speech().ClearMark();
    FInView = false;
    setState(TState::Off);
    if (!hint.isEmpty())
        emit passingHint(hint);
}

void TReadAloud::begin(int paragraph)
{
    // A begin replaces any earlier one: paragraphs still coming for it are dropped.
    const quint64 run = ++FRun;
    FInView = false;
    FStartParagraph = -1;
    const THtmlDocument2 *doc = FView.Doc2();
    if (!doc || doc->IsErrorPage || FView.ShowsOwnDocument()) {
        stopWith(QStringLiteral("这一页没有可以朗读的正文"));
        return;
    }
    // Taken now, as the page shown may change before the paragraphs come.
    const QUrl chapter(doc->URL);
    FView.Speech().Paragraphs([this, run, chapter, paragraph](const QStringList &paragraphs, bool inView) {
        if (run == FRun)
            Dialogs::guarded([&] { takeParagraphs(paragraphs, inView, chapter, paragraph); });
    });
}

void TReadAloud::takeParagraphs(const QStringList &paragraphs, bool inView, const QUrl &chapter, int paragraph)
{
    FChapter = chapter;
    FParagraphs = paragraphs;
    // Each sentence points into FParagraphs by paragraph index, start and length.
    FSentences = Speech::Split(paragraphs);
    FInView = inView;
    FAheadOfView = FEndWhileAhead = FWaitForPage = false;
    FTurnTo.clear();
    if (FSentences.isEmpty()) {
        stopWith(QStringLiteral("这一页没有可以朗读的文字"));
        return;
    }
    const THtmlDocument2 *doc = FView.Doc2();
    // The next chapter is only known when the view still shows the chapter read; otherwise
    // FNextUrl is empty and the text's end ends reading.
    const bool shown = doc && samePage(QUrl(doc->URL), chapter);
    FNextUrl = shown ? doc->chapter.next : QUrl();
    // Chooses the end hint: a page with chapter links ends at the last chapter, any other page
    // just ends.
    FChapterPage = shown && (!doc->chapter.next.isEmpty() || !doc->chapter.previous.isEmpty());
    askNext();
    const quint64 run = FRun;
    auto go = [this](int from) {
        // A negative paragraph reads from 0; past the last, FIndex is the count and speakCurrent
        // goes straight to chapterEnd.
        FIndex = firstSentenceOf(std::max(0, from));
        if (FState == TState::Opening)
            setState(TState::Reading);
        // When begin runs for a new page while paused, the first sentence is only marked, not
        // said.
        if (FState == TState::Reading)
            speakCurrent();
        else if (FState == TState::Paused && FInView && FIndex < FSentences.size())
            FView.Speech().Mark(FSentences[FIndex].paragraph, FSentences[FIndex].start, FSentences[FIndex].length);
    };
    if (paragraph >= 0) {
        go(paragraph);
        return;
    }
    // With no paragraph given, reading starts at the first paragraph the view shows.
    FView.Speech().FirstParagraphInView(FParagraphs, [this, run, go](int first) {
        if (run == FRun)
            Dialogs::guarded([&] { go(first); });
    });
}

int TReadAloud::firstSentenceOf(int paragraph) const
{
    // With sentences in paragraphs 0, 0, 2, 3, paragraph 1 gives index 2, the first of paragraph
    // 2, and paragraph 4 gives 4, the count.
    for (int i = 0; i < FSentences.size(); ++i)
        if (FSentences[i].paragraph >= paragraph)
            return i;
    return FSentences.size();
}

void TReadAloud::speakCurrent()
{
    if (FState != TState::Reading)
        return;
    if (FIndex >= FSentences.size()) {
        chapterEnd();
        return;
    }
    const Speech::TSentence &s = FSentences[FIndex];
    // The id tells this utterance's events from older ones; the watchdog runs until started
    // arrives.
    FUtterance = FEngine->Say(FParagraphs[s.paragraph].mid(s.start, s.length));
    FWatchdog.start();
    if (FInView)
        FView.Speech().Mark(s.paragraph, s.start, s.length);
}

void TReadAloud::finishedSentence(quint64 id)
{
    // A finish for a stopped or replaced sentence, or one that comes while paused, moves nothing.
    if (id != FUtterance || FState != TState::Reading)
        return;
    FUtterance = 0;
    FWatchdog.stop();
    emit sentenceFinished(FChapter, FIndex, now());
    ++FIndex;
    // The timer's stop comes only after the sentence was heard out and reported.
    if (FSleepDue) {
        stopWith(QStringLiteral("定时已到，朗读已停止"));
        return;
    }
    speakCurrent();
}

void TReadAloud::chapterEnd()
{
    // The chapter-end sleep is used once and stops reading here, before any turn.
    if (FSleep == TSleep::ChapterEnd) {
        FSleep = TSleep::None;
        stopWith(QStringLiteral("本章读完，朗读已停止（定时）"));
        return;
    }
    // Reading the next chapter's text before the view has it: its own next
    // chapter is known once the view shows it.
    if (FAheadOfView) {
        // adoptShown calls chapterEnd again once the view shows the chapter; FTurnWait stops
        // reading if that takes over 30 seconds.
        FEndWhileAhead = true;
        FTurnWait.start();
        return;
    }
    if (!FNextUrl.isValid()) {
        stopWith(FChapterPage ? QStringLiteral("已经读到最后一章，朗读结束") : QStringLiteral("这一页读完了，朗读结束"));
        return;
    }
    const QUrl to = FNextUrl;
    const THtmlDocument2 *doc = FView.Doc2();
    FTurnTo = to;
    // When the page shown links to this address, the view turns by its chapter link; otherwise it
    // navigates there.
    if (doc && samePage(doc->chapter.next, to))
        FView.Chapters().OpenChapter(to, doc->chapter);
    else
        FView.Navigate(to.toString(QUrl::FullyEncoded));
    // An empty fetched text means no chapter was found, and the page is waited for instead.
    if (FNextReady && !FNextParagraphs.isEmpty()) {
        // The voice goes on at once; the view catches up.
        FChapter = to;
        FParagraphs = FNextParagraphs;
        FSentences = Speech::Split(FParagraphs);
        FIndex = 0;
        // The view does not show this text yet: marks stay off until PageComplete adopts the page.
        FInView = false;
        FAheadOfView = true;
        FEndWhileAhead = false;
        FNextUrl.clear();
        FNextParagraphs.clear();
        FNextReady = false;
        speakCurrent();
        return;
    }
    // Its text did not come (a site that wants its cookies, say): the page is waited for.
    FNext->Cancel();
    FWaitForPage = true;
    FTurnWait.start();
}

void TReadAloud::askNext()
{
    FNextReady = false;
    FNextParagraphs.clear();
    // Only http and https addresses are fetched; any other, or none, cancels the fetch.
    const QString scheme = FNextUrl.scheme();
    if (FNextUrl.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        FNext->Ask(FNextUrl, FView.Reading().Rules(), FView.Reading().Convert());
    else
        FNext->Cancel();
}

void TReadAloud::PageComplete()
{
    // The text of the page F8 was pressed on went with it, while the engine
    // opened: this page is read instead.
    if (FState == TState::Opening && FEngine->State() == TSpeechEngine::TState::Ready) {
        // With the engine still opening, PageComplete does nothing here; the opened handler calls
        // begin later, on whatever page is shown then.
        begin(FStartParagraph);
        return;
    }
    if (FState != TState::Reading && FState != TState::Paused)
        return;
    const THtmlDocument2 *doc = FView.Doc2();
    if (!doc)
        return;
    const QUrl shown(doc->URL);
    // A chapter needs a next or previous link, and must be neither an error page nor the program's
    // own document.
    const bool chapter = !doc->IsErrorPage && !FView.ShowsOwnDocument()
        && (!doc->chapter.next.isEmpty() || !doc->chapter.previous.isEmpty());
    // Ours: the turn we asked for. Another page (the reader's, or where a
    // site sent ours on) is read from its start.
    if (FTurnTo.isValid() && samePage(shown, FTurnTo) && chapter) {
        FTurnTo.clear();
        FTurnWait.stop();
        // Waiting means no text was fetched, so the page is read from the view; otherwise the text
        // already being said is matched to the view's.
        if (FWaitForPage) {
            FWaitForPage = false;
            begin(0);
        } else {
            adoptShown();
        }
        return;
    }
    // The chapter read, loaded again: the place is kept and only matched to the view.
    if (samePage(shown, FChapter) && !FAheadOfView) {
        adoptShown();
        return;
    }
    // The reader's: on from the new chapter's start.
    if (!chapter) {
        stopWith(QStringLiteral("离开了章节，朗读已停止"));
        return;
    }
    // Another chapter the reader opened: reading goes on from its start.
    FEngine->Stop();
    FUtterance = 0;
    FWatchdog.stop();
    FTurnWait.stop();
    FNext->Cancel();
    begin(0);
}

void TReadAloud::adoptShown()
{
    const quint64 run = FRun;
    FView.Speech().Paragraphs([this, run](const QStringList &paragraphs, bool inView) {
        if (run != FRun)
            return;
        Dialogs::guarded([&] {
            const THtmlDocument2 *doc = FView.Doc2();
            if (!doc)
                return;
            // From now on the chapter read is the view's page, and its next link is fetched ahead.
            FChapter = QUrl(doc->URL);
            FAheadOfView = false;
            FNextUrl = doc->chapter.next;
            askNext();
            // Unless the view's paragraphs match, FInView stays false and no mark is drawn.
            if (inView && FIndex < FSentences.size()) {
                if (paragraphs == FParagraphs) {
                    FInView = true;
                } else {
                    // The view found the text a little otherwise: on from the
                    // same paragraph, if it is there.
                    const Speech::TSentence now = FSentences[FIndex];
                    // The paragraph being read is looked for by its exact text.
                    int at = paragraphs.indexOf(FParagraphs[now.paragraph]);
                    // The same paragraphs in other characters: the one read
                    // is read again from its start, as now written.
                    const bool converted = at < 0 && paragraphs.size() == FParagraphs.size();
                    if (converted)
                        at = now.paragraph;
                    if (at >= 0) {
                        FParagraphs = paragraphs;
                        FSentences = Speech::Split(paragraphs);
                        FIndex = firstSentenceOf(at);
                        // Not converted: within the found paragraph, the sentence with the same
                        // start offset continues, else its first sentence; at offset 12 of
                        // paragraph 3, now paragraph 5, the one at 12 in paragraph 5.
                        for (int i = FIndex; !converted && i < FSentences.size() && FSentences[i].paragraph == at; ++i)
                            if (FSentences[i].start == now.start)
                                FIndex = i;
                        FInView = true;
                        // The sentence being said is restarted in the new characters.
                        if (converted && FState == TState::Reading) {
                            FEngine->Stop();
                            FUtterance = 0;
                            speakCurrent();
                        }
                    }
                }
                if (FInView && FIndex < FSentences.size())
                    FView.Speech().Mark(FSentences[FIndex].paragraph, FSentences[FIndex].start, FSentences[FIndex].length);
            }
            // The chapter ended while ahead: with the next link now known, the end is handled
            // again.
            if (FEndWhileAhead) {
                FEndWhileAhead = false;
                chapterEnd();
            }
        });
    });
}

void TReadAloud::ReadFromParagraph(int paragraph)
{
    if (FSentences.isEmpty() || (FState != TState::Reading && FState != TState::Paused))
        return;
    // Out-of-range paragraphs are clamped: with the last paragraph 40, 45 reads from 40 and -1
    // from 0.
    const int last = FSentences.last().paragraph;
    paragraph = std::clamp(paragraph, 0, last);
    FEngine->Stop();
    FUtterance = 0;
    FWatchdog.stop();
    FIndex = firstSentenceOf(paragraph);
    if (FState == TState::Reading)
        speakCurrent();
    else if (FInView && FIndex < FSentences.size())
        FView.Speech().Mark(FSentences[FIndex].paragraph, FSentences[FIndex].start, FSentences[FIndex].length);
}

bool TReadAloud::TakeKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (FState != TState::Reading && FState != TState::Paused)
        return false;
    // Alt alone: Alt with Shift, Ctrl or Meta passes the key on.
    if ((modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != Qt::AltModifier)
        return false;
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    // After the last sentence, here is one past the last paragraph, so Alt+Up reads the last one.
    const int here = FIndex < FSentences.size() ? FSentences[FIndex].paragraph : (FSentences.isEmpty() ? 0 : FSentences.last().paragraph + 1);
    ReadFromParagraph(key == Qt::Key_Up ? here - 1 : here + 1);
    return true;
}

void TReadAloud::SetSleep(TSleep sleep)
{
    FSleep = sleep;
    FSleepDue = false;
    FSleepTimer.stop();
    int minutes = 0;
    switch (sleep) {
    // None and ChapterEnd start no timer; chapterEnd checks ChapterEnd.
    case TSleep::None: emit passingHint(QStringLiteral("朗读定时已取消")); return;
    case TSleep::ChapterEnd: emit passingHint(QStringLiteral("读完本章后停止朗读")); return;
    case TSleep::Minutes15: minutes = 15; break;
    case TSleep::Minutes30: minutes = 30; break;
    case TSleep::Minutes60: minutes = 60; break;
    case TSleep::Minutes90: minutes = 90; break;
    }
    // Minutes in milliseconds: 90 gives 5,400,000, well within int.
    FSleepTimer.start(minutes * 60000);
    emit passingHint(QStringLiteral("%1 分钟后停止朗读").arg(minutes));
}

void TReadAloud::SetSleepAfterMs(qint64 ms)
{
    // FSleep is left as it is; only the timer is set.
    FSleepDue = false;
    // Negative times fire at once; times past the int range are cut to its maximum, about 24.8
    // days.
    FSleepTimer.start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
}
