// The reading view, the window's side: F9 and Shift+F9, the settings kept in
// "Lekto.ini", the reader's rules for text adverts, the corner button and
// the settings panel.
#include "readingview.h"

#include "browserview.h"

#include "dialogs.h"
#include "hintline.h"
#include "readingpanel.h"

#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QPalette>
#include <QtCore/QUrl>
#include <QtWidgets/QToolButton>

namespace {

// Keeps the corner button at the view's top right as the view moves.
class TCornerKeeper : public QObject
{
public:
    // Holds the placing call. Its QObject parent owns it.
    TCornerKeeper(QObject *parent, std::function<void()> place) : QObject(parent), FPlace(std::move(place)) {}

protected:
    // Resize, Move and Show of the watched view each change where its top right lies. Returning
    // the base result lets the event go on to the view.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)
            FPlace();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FPlace;
};

} // namespace

// Only stores its references. The settings, rules, button and connections come from Start. Until
// then FButton is null, which placeButton and showOutcome check.
TReadingView::TReadingView(TBrowserView &view, QWidget &window, QWidget &area, const QString &settingsFile,
                           const QString &rulesFile, QObject *parent)
    : QObject(parent), FView(view), FWindow(window), FArea(area), FSettingsFile(settingsFile), FRulesFile(rulesFile)
{
}

// Settings and rules are loaded, and style and conversion are given to the view, before SetOn. So
// reading is switched on with all of them already in place.
void TReadingView::Start()
{
    {
        QSettings settings(FSettingsFile, QSettings::IniFormat);
        FReading = Reading::TSettings::Load(settings);
    }
    RefreshRules();
    FView.Reading().SetStyle(FReading.style);
    FView.Reading().SetConvert(FReading.convert);
    applyWindowTheme();
    FView.Reading().SetOn(FReading.enabled);
    // Directly: the outcome comes before the page's completion.
    connect(&FView.Reading(), &TViewReading::readingOutcome, this,
            [this](TReadingOutcome outcome) { Dialogs::guarded([&] { showOutcome(outcome); }); }, Qt::DirectConnection);
    // The button starts hidden and is shown only when showOutcome reports a chapter shown. NoFocus
    // leaves the keyboard with the page.
    FButton = new QToolButton(&FArea);
    FButton->setText(QStringLiteral("Aa"));
    FButton->setToolTip(QStringLiteral("阅读视图设置"));
    FButton->setAutoRaise(true);
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setCursor(Qt::PointingHandCursor);
    FButton->setFixedSize(34, 26);
    FButton->hide();
    connect(FButton, &QToolButton::clicked, this, [this] { Dialogs::guarded([this] { ShowPanel(); }); });
    FView.installEventFilter(new TCornerKeeper(this, [this] { placeButton(); }));
    // Every navigation hides the button until the new page's outcome. It also rereads the rules
    // file if the file has changed, so edits take effect at the next page.
    connect(&FView, &TBrowserView::navigationBegun, this, [this] {
        FButton->hide();
        Dialogs::guarded([this] { RefreshRules(); });
    });
}

void TReadingView::placeButton()
{
    if (!FButton)
        return;
    // For example, with the view's right edge at 999, the 34-wide button's left goes to 999 - 34 -
    // 22 = 943, and its top goes 6 below the view's top. raise keeps it above its siblings.
    const QRect view = FView.geometry();
    // Clear of the page's scroll bar.
    FButton->move(view.right() - FButton->width() - 22, view.top() + 6);
    FButton->raise();
}

void TReadingView::showOutcome(TReadingOutcome outcome)
{
    const bool shown = outcome == TReadingOutcome::Shown;
    if (FButton) {
        // The style sheet is rebuilt each time from the current theme's colors, so a theme change
        // reaches the button too.
        const Reading::TColours c = Reading::Colours(FReading.style.theme);
        FButton->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:transparent;border:0;font-size:14px}"
                                                 "QToolButton:hover{background:%2;border-radius:4px}")
                                      .arg(QLatin1String(c.muted), QLatin1String(c.bar)));
        placeButton();
        FButton->setVisible(shown);
    }
    // Said once a run, when a chapter first shows unconverted for want of OpenCC.
    if (shown && !FConvertProblemTold && FReading.convert != Chinese::TConvert::None) {
        FConvertProblemTold = true;
        const QString problem = Chinese::TConverter::Shared().Problem(FReading.convert);
        if (!problem.isEmpty())
            emit passingHint(problem);
    }
    if (outcome == TReadingOutcome::TextNotFound)
        emit passingHint(QStringLiteral("阅读视图：没有找到本章的正文，网页按原样显示。"));
    // Rules given up on while this page was made are reported together: line, rule and message for
    // each.
    const QList<Reading::TRuleError> givenUp = FView.Reading().Rules().TakeGivenUp();
    if (givenUp.isEmpty())
        return;
    QString text = QStringLiteral("广告过滤规则文件“%1”中有规则匹配过于费时，已停用；其余规则照常生效：\n")
                       .arg(QDir::toNativeSeparators(FRulesFile));
    for (const Reading::TRuleError &e : givenUp)
        text += QStringLiteral("\n第%1行 %2\n    %3").arg(e.line).arg(e.rule, e.message);
    // The outcome arrives on a direct connection, in the middle of the page's completion. The box
    // is posted to the event loop so it opens after this call returns.
    QTimer::singleShot(0, this, [text] { Dialogs::showMessage(QStringLiteral("警告"), text); });
}

void TReadingView::Toggle()
{
    // Flips the setting and tells the panel, so its checkbox follows F9. The panel's SetSettings
    // raises FSetting, so this does not come back through OnChange.
    FReading.enabled = !FReading.enabled;
    FView.Reading().SetOn(FReading.enabled);
    if (FPanel)
        FPanel->SetSettings(FReading);
    emit passingHint(FReading.enabled ? QStringLiteral("阅读视图：开（F9 关闭，Shift+F9 换配色）")
                                     : QStringLiteral("阅读视图：关"));
    SaveSettings();
}

void TReadingView::NextTheme()
{
    Reading::TStyle style = FReading.style;
    style.theme = Reading::NextTheme(style.theme);
    // Goes through SetStyle, so the view, the window palette, the panel, the button and the file
    // all follow the new theme.
    SetStyle(style);
    emit passingHint(QStringLiteral("阅读配色：%1").arg(Reading::ThemeName(style.theme)));
}

void TReadingView::SetStyle(const Reading::TStyle &style)
{
    FReading.style = style.clamped();
    FView.Reading().SetStyle(FReading.style);
    FView.Reading().SetConvert(FReading.convert);
    applyWindowTheme();
    if (FPanel)
        FPanel->SetSettings(FReading);
    // A visible button means a chapter is shown. Rerunning showOutcome(Shown) restyles the button
    // in the new theme and places it again.
    if (FButton && FButton->isVisible())
        showOutcome(TReadingOutcome::Shown);
    SaveSettings();
}

void TReadingView::SetConvert(Chinese::TConvert convert)
{
    // The panel's OnChange calls SetConvert on every change. Without this return, each slider move
    // would repeat the hint and rewrite the file.
    if (convert == FReading.convert)
        return;
    FReading.convert = convert;
    FView.Reading().SetConvert(convert);
    if (FPanel)
        FPanel->SetSettings(FReading);
    const QString problem = Chinese::TConverter::Shared().Problem(convert);
    // Raised here, so showOutcome does not repeat the problem. The hint carries either the new
    // conversion's name or the reason it cannot be made.
    FConvertProblemTold = true;
    emit passingHint(problem.isEmpty() ? QStringLiteral("繁简转换：%1").arg(Chinese::ConvertName(convert)) : problem);
    SaveSettings();
}

void TReadingView::applyWindowTheme()
{
    // At night the window's own controls (toolbar, address box, hint line,
    // strip's frame) go dark with the page; in the other themes they are
    // the system's. The title bar belongs to the window manager.
    if (FReading.style.theme != Reading::TTheme::Night) {
        // A default QPalette undoes an earlier night palette.
        FWindow.setPalette(QPalette());
        return;
    }
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2b), text(0xd6, 0xd6, 0xd6), muted(0x80, 0x80, 0x80);
    // All three groups get the dark colors, so the window looks the same focused or not. The
    // disabled group differs only in its text roles, which are muted.
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        p.setColor(g, QPalette::Window, window);
        p.setColor(g, QPalette::WindowText, off ? muted : text);
        p.setColor(g, QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        p.setColor(g, QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
        p.setColor(g, QPalette::Text, off ? muted : text);
        p.setColor(g, QPalette::PlaceholderText, muted);
        p.setColor(g, QPalette::Button, QColor(0x38, 0x38, 0x38));
        p.setColor(g, QPalette::ButtonText, off ? muted : text);
        p.setColor(g, QPalette::BrightText, Qt::white);
        p.setColor(g, QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
        p.setColor(g, QPalette::Midlight, QColor(0x40, 0x40, 0x40));
        p.setColor(g, QPalette::Mid, QColor(0x30, 0x30, 0x30));
        p.setColor(g, QPalette::Dark, QColor(0x1a, 0x1a, 0x1a));
        p.setColor(g, QPalette::Shadow, QColor(0x10, 0x10, 0x10));
        p.setColor(g, QPalette::Highlight, QColor(0x2f, 0x5f, 0x96));
        p.setColor(g, QPalette::HighlightedText, Qt::white);
        p.setColor(g, QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
        p.setColor(g, QPalette::ToolTipBase, window);
        p.setColor(g, QPalette::ToolTipText, text);
    }
    FWindow.setPalette(p);
}

void TReadingView::SaveSettings()
{
    // QSettings writes the file whole and in place of the old one (its
    // atomic sync), so a crash leaves the old settings, never half of them.
    QSettings settings(FSettingsFile, QSettings::IniFormat);
    FReading.Save(settings);
    // sync writes now, so status() tells whether this write worked. On failure, the settings in
    // memory stay as they are and only a hint is given.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        emit passingHint(QStringLiteral("阅读视图的设置无法保存到“%1”。").arg(QDir::toNativeSeparators(settings.fileName())));
}

void TReadingView::ShowPanel()
{
    // The panel is made at the first call and kept, owned by the window. panelMade is emitted only
    // here, so each listener adds its section once.
    if (!FPanel) {
        FPanel = new TReadingPanel(&FWindow);
        FPanel->setWindowFlag(Qt::Tool);
        FPanel->OnChange = [this](const Reading::TSettings &s) {
            // Toggle flips rather than sets, so it runs only when the checkbox differs from
            // FReading. SetStyle and SetConvert take the rest.
            if (s.enabled != FReading.enabled)
                Toggle();
            SetStyle(s.style);
            SetConvert(s.convert);
        };
        FPanel->OnEditRules = [this] {
            const QString file = FRulesFile;
            // A missing rules file is first written from the template. QSaveFile replaces the file
            // only at commit. If that open fails, the file is still opened externally.
            if (!QFileInfo::exists(file)) {
                QSaveFile out(file);
                if (out.open(QIODevice::WriteOnly)) {
                    out.write(Reading::TRules::FileTemplate().toUtf8());
                    out.commit();
                }
            }
            if (!Dialogs::openExternal(QUrl::fromLocalFile(file).toString()))
                Dialogs::showMessage(QStringLiteral("警告"),
                                     QStringLiteral("无法打开规则文件，请用文本编辑器打开：\n%1").arg(QDir::toNativeSeparators(file)));
        };
        emit panelMade(FPanel);
    }
    // Filled on every show, so the panel reflects F9 and Shift+F9 changes made while it was
    // hidden.
    FPanel->SetSettings(FReading);
    FPanel->show();
    FPanel->raise();
    FPanel->activateWindow();
}

void TReadingView::RefreshRules()
{
    const QFileInfo info(FRulesFile);
    // Size and modification time decide whether to reread. -1 and a null time stand for no file.
    // An unchanged file returns here without being read.
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime stamp = info.exists() ? info.lastModified() : QDateTime();
    if (size == FRulesSize && stamp == FRulesStamp)
        return;
    FRulesSize = size;
    FRulesStamp = stamp;
    // With no file, a default TRules is installed, so deleting the file takes the reader's rules
    // out.
    Reading::TRules rules;
    if (size >= 0) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            emit passingHint(QStringLiteral("无法读取广告过滤规则文件“%1”：%2")
                                .arg(QDir::toNativeSeparators(info.filePath()), file.errorString()));
            // Size and time are already stored, so the same unreadable file is not tried again
            // until it changes.
            return; // the rules in force stay
        }
        rules.SetUserRules(QString::fromUtf8(file.readAll()));
    }
    FView.Reading().SetRules(rules);
    // Rules with errors are skipped. The rest are already in force, and the box only lists the
    // skipped ones.
    if (rules.Errors().isEmpty())
        return;
    QString text = QStringLiteral("广告过滤规则文件“%1”中有规则无法使用，已略过；其余规则照常生效：\n")
                       .arg(QDir::toNativeSeparators(info.filePath()));
    for (const Reading::TRuleError &e : rules.Errors())
        text += QStringLiteral("\n第%1行 %2\n    %3").arg(e.line).arg(e.rule, e.message);
    // Not inside the engine's navigation: the box runs an event loop of its own.
    QTimer::singleShot(0, this, [text] { Dialogs::showMessage(QStringLiteral("警告"), text); });
}
