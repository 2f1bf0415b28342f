// How a view reads pages that do not name their charset.
#include "viewencodings.h"

#include "browserview.h"

#include <QtGui/QActionGroup>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWidgets/QMenu>

namespace {

bool isWebPage(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file");
}

} // namespace

TViewEncodings::TViewEncodings(TBrowserView &view, QWebEnginePage *page) : QObject(&view), FView(view), FPage(page)
{
}

void TViewEncodings::ApplyTo(const QUrl &url)
{
    // The engine reads a document with the settings of the moment its
    // answer arrives: set as the navigation is let go, they are in time.
    const QString name = FEncodings.DefaultFor(url);
    if (FPage->settings()->defaultTextEncoding() != name)
        FPage->settings()->setDefaultTextEncoding(name);
}

PageEncoding::TChoice TViewEncodings::Choice() const
{
    return FEncodings.Choice(FPage->url());
}

void TViewEncodings::Choose(PageEncoding::TChoice choice)
{
    const QUrl url = FPage->url();
    if (FView.IsShutDown() || !isWebPage(url))
        return;
    FEncodings.Choose(url, choice);
    // As the reader's own 刷新: the page is read again, with the choice,
    // and completes again, so what is recorded of it is what it now says.
    FView.Refresh();
}

void TViewEncodings::AddMenu(QMenu *menu)
{
    if (!isWebPage(FPage->url()))
        return;
    QMenu *sub = menu->addMenu(QStringLiteral("编码"));
    auto *group = new QActionGroup(sub);
    const PageEncoding::TChoice current = Choice();
    for (const PageEncoding::TChoice choice : PageEncoding::kChoices) {
        QAction *action = sub->addAction(PageEncoding::Caption(choice));
        action->setCheckable(true);
        action->setChecked(choice == current);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice] { Choose(choice); });
    }
}
