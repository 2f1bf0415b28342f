// Reading aloud's settings: as kept in "Lekto.ini", given to the engine,
// and the part of the reading view's panel that changes them.
#include "readaloud.h"

#include "dialogs.h"
#include "speechengine.h"

#include <QtCore/QSettings>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>

#include <algorithm>
#include <cmath>

namespace {

// Reads one number from the settings file. A missing key, text that is not a number, NaN or
// infinity gives fallback. Any other value is pulled into low…high, so a stored rate of 2.5 with
// -1…1 becomes 1.
double number(const QSettings &settings, const QString &key, double fallback, double low, double high)
{
    bool ok = false;
    const double v = settings.value(key).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return fallback;
    return std::clamp(v, low, high);
}

// The voices' names as the reader reads them: espeak-ng names its voices in
// English ("Chinese (Mandarin, latin as Pinyin)+Annie").
QString voiceLabel(const QString &name)
{
    // The name splits at its first '+'. "X+Annie" gives base "X" and variant "Annie". "a+b+c"
    // gives variant "b+c". A name without '+' is all base, with an empty variant.
    const QString base = name.section(u'+', 0, 0);
    const QString variant = name.section(u'+', 1);
    QString label = base;
    // A Mandarin voice is told apart by what else its name holds, Pinyin checked before English. A
    // name matching none of the three dialects keeps the engine's own wording as its label.
    if (base.contains(QLatin1String("Mandarin"), Qt::CaseInsensitive))
        label = base.contains(QLatin1String("Pinyin"), Qt::CaseInsensitive) ? QStringLiteral("普通话（外文字母按拼音读）")
            : base.contains(QLatin1String("English"), Qt::CaseInsensitive) ? QStringLiteral("普通话（外文字母按英语读）")
                                                                            : QStringLiteral("普通话");
    else if (base.contains(QLatin1String("Cantonese"), Qt::CaseInsensitive))
        label = QStringLiteral("粤语");
    else if (base.contains(QLatin1String("Hakka"), Qt::CaseInsensitive))
        label = QStringLiteral("客家话");
    // For example, "Cantonese+Annie" becomes "粤语 · Annie", and a name with no variant is the label
    // alone.
    return variant.isEmpty() ? label : label + QStringLiteral(" · ") + variant;
}

// A slider's value in words, beside it.
QWidget *withValue(QSlider *slider, std::function<QString(int)> words)
{
    // The row takes the slider's parent, and addWidget then moves the slider into the row. The
    // slider gets the stretch, and the label's minimum width of 48 gives the value text a fixed
    // place.
    auto *row = new QWidget(slider->parentWidget());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *value = new QLabel(row);
    value->setMinimumWidth(48);
    layout->addWidget(slider, 1);
    layout->addWidget(value);
    auto show = [value, words](int v) { value->setText(words(v)); };
    QObject::connect(slider, &QSlider::valueChanged, value, show);
    // valueChanged fires only on later moves, so this first call fills the label with the starting
    // value.
    show(slider->value());
    return row;
}

// Rate and pitch sliders count in tenths. -3 reads "-30%", 5 reads "+50%", and 0 reads the word
// for normal. A negative number brings its own minus sign, so a sign is added only when tenths is
// positive.
QString signedPercent(int tenths)
{
    return tenths == 0 ? QStringLiteral("正常") : QStringLiteral("%1%2%").arg(QLatin1String(tenths > 0 ? "+" : "")).arg(tenths * 10);
}

} // namespace

// Every number goes through number(), so a hand-edited file cannot put rate or pitch outside -1…1
// or volume outside 0…1. A missing volume reads as 1 and the others as 0. A missing voice or
// engine reads as empty.
TSpeechSettings TSpeechSettings::Load(QSettings &settings)
{
    TSpeechSettings s;
    s.voice = settings.value(QStringLiteral("readAloud/voice")).toString();
    s.rate = number(settings, QStringLiteral("readAloud/rate"), 0, -1, 1);
    s.pitch = number(settings, QStringLiteral("readAloud/pitch"), 0, -1, 1);
    s.volume = number(settings, QStringLiteral("readAloud/volume"), 1, 0, 1);
    s.engine = settings.value(QStringLiteral("readAloud/engine")).toString();
    return s;
}

void TSpeechSettings::Save(QSettings &settings) const
{
    settings.setValue(QStringLiteral("readAloud/voice"), voice);
    settings.setValue(QStringLiteral("readAloud/rate"), rate);
    settings.setValue(QStringLiteral("readAloud/pitch"), pitch);
    settings.setValue(QStringLiteral("readAloud/volume"), volume);
    // An empty engine writes nothing, so an engine key already in the file stays as it was.
    if (!engine.isEmpty())
        settings.setValue(QStringLiteral("readAloud/engine"), engine);
}

void TReadAloud::SetSettings(const TSpeechSettings &settings)
{
    FSettings = settings;
    // The values are clamped again because a caller may pass anything. The file is written inside
    // its own scope, so the QSettings is gone, and has written, before the engine is touched.
    FSettings.rate = std::clamp(FSettings.rate, -1.0, 1.0);
    FSettings.pitch = std::clamp(FSettings.pitch, -1.0, 1.0);
    FSettings.volume = std::clamp(FSettings.volume, 0.0, 1.0);
    {
        QSettings file(FSettingsFile, QSettings::IniFormat);
        FSettings.Save(file);
    }
    applySettings();
}

void TReadAloud::applySettings()
{
    // Until the engine is Ready, the settings live only in FSettings.
    if (FEngine->State() != TSpeechEngine::TState::Ready)
        return;
    // A saved voice that the engine does not list gives way to the engine's default. If both are
    // empty, the voice the engine already has stays.
    const QString voice = FEngine->Voices().contains(FSettings.voice) ? FSettings.voice : FEngine->DefaultVoice();
    if (!voice.isEmpty())
        FEngine->SetVoice(voice);
    FEngine->SetRate(FSettings.rate);
    FEngine->SetPitch(FSettings.pitch);
    FEngine->SetVolume(FSettings.volume);
}

QWidget *TReadAloud::MakeSettingsSection(QWidget *parent)
{
    auto *box = new QGroupBox(QStringLiteral("朗读（F8）"), parent);
    auto *form = new QFormLayout(box);
    auto *voice = new QComboBox(box);
    voice->setObjectName(QStringLiteral("CbVoice"));
    voice->setMinimumContentsLength(16);
    voice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto slider = [box](const char *name, int low, int high, int value) {
        auto *s = new QSlider(Qt::Horizontal, box);
        s->setObjectName(QLatin1String(name));
        s->setRange(low, high);
        s->setValue(value);
        return s;
    };
    // The sliders hold the settings times 10 (rate, pitch) or times 100 (volume), rounded. For
    // example, a rate of 0.35 gives lround(3.5) = 4.
    QSlider *rate = slider("SlRate", -10, 10, int(std::lround(FSettings.rate * 10)));
    QSlider *pitch = slider("SlPitch", -10, 10, int(std::lround(FSettings.pitch * 10)));
    QSlider *volume = slider("SlVolume", 0, 100, int(std::lround(FSettings.volume * 100)));
    auto *sleep = new QComboBox(box);
    sleep->setObjectName(QStringLiteral("CbSleep"));
    sleep->addItem(QStringLiteral("不定时"), int(TSleep::None));
    sleep->addItem(QStringLiteral("15 分钟后停止"), int(TSleep::Minutes15));
    sleep->addItem(QStringLiteral("30 分钟后停止"), int(TSleep::Minutes30));
    sleep->addItem(QStringLiteral("60 分钟后停止"), int(TSleep::Minutes60));
    sleep->addItem(QStringLiteral("90 分钟后停止"), int(TSleep::Minutes90));
    sleep->addItem(QStringLiteral("读完本章停止"), int(TSleep::ChapterEnd));
    sleep->setCurrentIndex(sleep->findData(int(FSleep)));
    form->addRow(QStringLiteral("声音："), voice);
    form->addRow(QStringLiteral("语速："), withValue(rate, signedPercent));
    form->addRow(QStringLiteral("音调："), withValue(pitch, signedPercent));
    form->addRow(QStringLiteral("音量："), withValue(volume, [](int v) { return QStringLiteral("%1%").arg(v); }));
    form->addRow(QStringLiteral("定时："), sleep);

    // Clearing and refilling the box would emit currentIndexChanged. Once `changed` is connected
    // below, that would save whichever voice came first. The blocker keeps these refills silent.
    auto fillVoices = [this, voice] {
        const QSignalBlocker quiet(voice);
        voice->clear();
        if (FEngine->State() == TSpeechEngine::TState::Failed) {
            voice->addItem(missingEngine());
            voice->setEnabled(false);
            return;
        }
        if (FEngine->State() != TSpeechEngine::TState::Ready) {
            voice->addItem(QStringLiteral("正在读取语音…"));
            voice->setEnabled(false);
            return;
        }
        voice->setEnabled(true);
        for (const QString &name : FEngine->Voices())
            voice->addItem(voiceLabel(name), name);
        const QString chosen = FEngine->Voices().contains(FSettings.voice) ? FSettings.voice : FEngine->DefaultVoice();
        // A chosen voice that is not listed makes findData return -1. max turns that into the
        // first voice.
        voice->setCurrentIndex(std::max(0, voice->findData(chosen)));
    };
    fillVoices();
    connect(FEngine, &TSpeechEngine::opened, voice, fillVoices);
    // The panel lists the voices: the engine opens for it, on its own thread.
    FEngine->Open();

    // Builds a copy of FSettings from all four controls. The voice is taken only while the box is
    // enabled, so the "missing" and "loading" entries never become the saved voice. The equality
    // test keeps a move that changes nothing from rewriting the file.
    auto changed = [this, voice, rate, pitch, volume] {
        Dialogs::guarded([&] {
            TSpeechSettings s = FSettings;
            if (voice->isEnabled() && voice->currentIndex() >= 0)
                s.voice = voice->currentData().toString();
            s.rate = rate->value() / 10.0;
            s.pitch = pitch->value() / 10.0;
            s.volume = volume->value() / 100.0;
            if (!(s == FSettings))
                SetSettings(s);
        });
    };
    connect(voice, &QComboBox::currentIndexChanged, this, changed);
    for (QSlider *s : {rate, pitch, volume})
        connect(s, &QSlider::valueChanged, this, changed);
    connect(sleep, &QComboBox::currentIndexChanged, this,
            [this, sleep] { Dialogs::guarded([&] { SetSleep(TSleep(sleep->currentData().toInt())); }); });
    // On each state change, the box is set back to FSleep as it stands. Signals are blocked so
    // this does not call SetSleep again.
    connect(this, &TReadAloud::stateChanged, sleep, [this, sleep] {
        const QSignalBlocker quiet(sleep);
        sleep->setCurrentIndex(sleep->findData(int(FSleep)));
    });
    return box;
}
