/*
 * A non-modal dialog that edits the reading view's settings. SetSettings fills the controls from a
 * Reading::TSettings, and Settings reads them back, clamped. Every edit by the reader goes through
 * changed(), which redraws the sample and hands the whole settings to OnChange. While SetSettings
 * fills the controls, FSetting is raised, so those changes are not passed on and the sample is
 * drawn once at the end. Font choices are limited to faces with an installed family, and other
 * features add their own controls below the form through AddSection.
 */
#include "readingpanel.h"

#include "dialogs.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace {

// The fixed text of the preview, drawn in the chosen theme, face, size and line height.
const char *const kSample = "　　夜色渐深，窗外的雨还没有停。他把书页轻轻翻过，灯下的字一行一行地亮起来，像是许多年前那个夏天。";

// The families of each face, in order of preference. QFont tries them in list order, so the first
// one installed is used. A face outside the three gives an empty list.
QStringList familiesOf(Reading::TFontFace face)
{
    switch (face) {
    case Reading::TFontFace::Serif: return {"Noto Serif CJK SC", "Source Han Serif SC", "Source Han Serif CN", "SimSun", "Songti SC"};
    case Reading::TFontFace::Sans: return {"Noto Sans CJK SC", "Source Han Sans SC", "Source Han Sans CN", "Microsoft YaHei", "PingFang SC", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei"};
    case Reading::TFontFace::Kai: return {"AR PL UKai CN", "AR PL KaitiM GB", "KaiTi", "STKaiti", "Kaiti SC"};
    }
    return {};
}

} // namespace

QList<Reading::TFontFace> TReadingPanel::InstalledFaces()
{
    // Matching ignores case, and one installed family is enough. The break keeps a face from being
    // added twice. The result keeps the order Serif, Sans, Kai.
    const QStringList installed = QFontDatabase::families();
    QList<Reading::TFontFace> out;
    for (auto face : {Reading::TFontFace::Serif, Reading::TFontFace::Sans, Reading::TFontFace::Kai})
        for (const QString &f : familiesOf(face))
            if (installed.contains(f, Qt::CaseInsensitive)) {
                out << face;
                break;
            }
    // The engine falls back on some face for each: one is always offered.
    if (out.isEmpty())
        out << Reading::TFontFace::Serif;
    return out;
}

TReadingPanel::TReadingPanel(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("阅读视图设置"));
    setModal(false);
    auto *form = new QFormLayout;
    CkEnabled = new QCheckBox(QStringLiteral("章节页用阅读视图显示（F9）"), this);
    CbTheme = new QComboBox(this);
    // Each item's data is the enum's int, so SetSettings finds items with findData and Settings
    // reads them back with currentData, whatever order they are listed in.
    for (int t = 0; t < Reading::kThemeCount; ++t)
        CbTheme->addItem(Reading::ThemeName(Reading::TTheme(t)), t);
    CbFont = new QComboBox(this);
    for (Reading::TFontFace f : InstalledFaces())
        CbFont->addItem(Reading::FontName(f), int(f));
    SeSize = new QSpinBox(this);
    SeSize->setRange(Reading::TStyle::kMinFontPx, Reading::TStyle::kMaxFontPx);
    SeSize->setSuffix(QStringLiteral(" 像素"));
    SeLineHeight = new QDoubleSpinBox(this);
    SeLineHeight->setRange(Reading::TStyle::kMinLineHeight, Reading::TStyle::kMaxLineHeight);
    SeLineHeight->setSingleStep(0.1);
    SeLineHeight->setDecimals(1);
    SeLineHeight->setSuffix(QStringLiteral(" 倍"));
    SeWidth = new QSpinBox(this);
    SeWidth->setRange(Reading::TStyle::kMinWidth, Reading::TStyle::kMaxWidth);
    SeWidth->setSuffix(QStringLiteral(" 字"));
    SeSpacing = new QDoubleSpinBox(this);
    SeSpacing->setRange(0, Reading::TStyle::kMaxParagraphSpacing);
    SeSpacing->setSingleStep(0.1);
    SeSpacing->setDecimals(1);
    SeSpacing->setSuffix(QStringLiteral(" 行"));
    CbConvert = new QComboBox(this);
    for (int c = 0; c < Chinese::kConvertCount; ++c)
        CbConvert->addItem(Chinese::ConvertName(Chinese::TConvert(c)), c);
    CbConvert->setToolTip(QStringLiteral("按词语转换章节的标题、正文和上一章 · 目录 · 下一章，保存全本时也照此转换"));
    LblConvertProblem = new QLabel(this);
    LblConvertProblem->setWordWrap(true);
    LblConvertProblem->hide();
    form->addRow(CkEnabled);
    form->addRow(QStringLiteral("配色（Shift+F9）："), CbTheme);
    form->addRow(QStringLiteral("字体："), CbFont);
    form->addRow(QStringLiteral("字号："), SeSize);
    form->addRow(QStringLiteral("行距："), SeLineHeight);
    form->addRow(QStringLiteral("每行字数："), SeWidth);
    form->addRow(QStringLiteral("段落间距："), SeSpacing);
    form->addRow(QStringLiteral("繁简转换："), CbConvert);
    form->addRow(LblConvertProblem);
    LblSample = new QLabel(this);
    LblSample->setWordWrap(true);
    LblSample->setMinimumSize(360, 120);
    LblSample->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *rules = new QPushButton(QStringLiteral("编辑广告过滤规则…"), this);
    rules->setToolTip(QStringLiteral("每条规则只删去它匹配到的文字，行里其余的字留下；\n"
                                     "删去后只剩标点、空白或网址的行整行删去。\n要删去整行，请写正则表达式，例如 /^.*本站.*$/"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(rules);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    FSections = new QVBoxLayout;
    main->addLayout(FSections);
    main->addWidget(LblSample, 1);
    main->addLayout(buttons);

    // Every control's change signal leads to changed(). The signal's argument is dropped because
    // Settings() reads all the controls afresh.
    connect(CkEnabled, &QCheckBox::toggled, this, [this] { changed(); });
    for (QComboBox *c : {CbTheme, CbFont, CbConvert})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { changed(); });
    for (QSpinBox *s : {SeSize, SeWidth})
        connect(s, &QSpinBox::valueChanged, this, [this] { changed(); });
    for (QDoubleSpinBox *s : {SeLineHeight, SeSpacing})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] { changed(); });
    // The rules button does nothing when OnEditRules is unset.
    connect(rules, &QPushButton::clicked, this, [this] { Dialogs::guarded([this] { if (OnEditRules) OnEditRules(); }); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // The controls start from a default TSettings, clamped, before any caller gives the real ones.
    SetSettings({});
}

void TReadingPanel::AddSection(QWidget *section)
{
    FSections->addWidget(section);
}

void TReadingPanel::SetSettings(const Reading::TSettings &settings)
{
    FSetting = true;
    // The style is clamped before the spin boxes are filled, so they show the values Settings()
    // will report.
    const Reading::TStyle s = settings.style.clamped();
    CkEnabled->setChecked(settings.enabled);
    CbTheme->setCurrentIndex(CbTheme->findData(int(s.theme)));
    const int font = CbFont->findData(int(s.font));
    // A saved face that is not installed has no item, and findData gives -1. The first face
    // offered is shown instead, and Settings() will then report that face.
    CbFont->setCurrentIndex(font >= 0 ? font : 0);
    SeSize->setValue(s.fontPx);
    SeLineHeight->setValue(s.lineHeight);
    SeWidth->setValue(s.widthChars);
    SeSpacing->setValue(s.paragraphSpacing);
    CbConvert->setCurrentIndex(CbConvert->findData(int(settings.convert)));
    // An empty problem text means the conversion can be made. The label shows only when there is
    // text.
    const QString problem = Chinese::TConverter::Shared().Problem(settings.convert);
    LblConvertProblem->setText(problem);
    LblConvertProblem->setVisible(!problem.isEmpty());
    // FSetting is lowered before showSample, so the sample is drawn once, with all the new values.
    FSetting = false;
    showSample();
}

Reading::TSettings TReadingPanel::Settings() const
{
    Reading::TSettings out;
    out.enabled = CkEnabled->isChecked();
    out.style.theme = Reading::TTheme(CbTheme->currentData().toInt());
    out.style.font = Reading::TFontFace(CbFont->currentData().toInt());
    out.style.fontPx = SeSize->value();
    out.style.lineHeight = SeLineHeight->value();
    out.style.widthChars = SeWidth->value();
    out.style.paragraphSpacing = SeSpacing->value();
    // Clamped once more, so whatever the controls hold, the result keeps TStyle's limits.
    out.style = out.style.clamped();
    out.convert = Chinese::TConvert(CbConvert->currentData().toInt());
    return out;
}

void TReadingPanel::changed()
{
    // The changes SetSettings makes are not the reader's. Returning here keeps OnChange from
    // echoing back the settings the owner just gave.
    if (FSetting)
        return;
    showSample();
    if (OnChange)
        Dialogs::guarded([this] { OnChange(Settings()); });
}

void TReadingPanel::showSample()
{
    // The sample reads the controls through Settings(), so it shows exactly what OnChange
    // receives.
    const Reading::TStyle s = Settings().style;
    const Reading::TColours c = Reading::Colours(s.theme);
    QFont font;
    font.setFamilies(familiesOf(s.font));
    font.setPixelSize(s.fontPx);
    LblSample->setFont(font);
    LblSample->setAutoFillBackground(true);
    LblSample->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;padding:10px;}")
                                 .arg(QLatin1String(c.background), QLatin1String(c.text)));
    // The line height is given in percent: 1.5 gives 150%. The sample is HTML-escaped because the
    // label is fed markup with the div around it.
    LblSample->setText(QStringLiteral("<div style=\"line-height:%1%\">%2</div>")
                           .arg(qRound(s.lineHeight * 100))
                           .arg(QString::fromUtf8(kSample).toHtmlEscaped()));
}
