// How a view reads pages that do not name their charset.
#include "browserview.h"

#include "browserpage.h"

#include <QtGui/QActionGroup>
#include <QtGui/QContextMenuEvent>
#include <QtWebEngineCore/QWebEngineContextMenuRequest>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWidgets/QMenu>

namespace {

bool isWebPage(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file");
}

} // namespace

void TBrowserView::applyPageEncoding(const QUrl &url)
{
    // The engine reads a document with the settings of the moment its
    // answer arrives: set as the navigation is let go, they are in time.
    const QString name = FEncodings.DefaultFor(url);
    if (FPage->settings()->defaultTextEncoding() != name)
        FPage->settings()->setDefaultTextEncoding(name);
}

PageEncoding::TChoice TBrowserView::PageEncodingChoice() const
{
    return FEncodings.Choice(FPage->url());
}

void TBrowserView::SetPageEncoding(PageEncoding::TChoice choice)
{
    const QUrl url = FPage->url();
    if (FShutDown || !isWebPage(url))
        return;
    FEncodings.Choose(url, choice);
    // As the reader's own 刷新: the page is read again, with the choice,
    // and completes again, so what is recorded of it is what it now says.
    Refresh();
}

void TBrowserView::AddEncodingMenu(QMenu *menu)
{
    if (!isWebPage(FPage->url()))
        return;
    QMenu *sub = menu->addMenu(QStringLiteral("编码"));
    auto *group = new QActionGroup(sub);
    const PageEncoding::TChoice current = PageEncodingChoice();
    for (const PageEncoding::TChoice choice : PageEncoding::kChoices) {
        QAction *action = sub->addAction(PageEncoding::Caption(choice));
        action->setCheckable(true);
        action->setChecked(choice == current);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice] { SetPageEncoding(choice); });
    }
}

void TBrowserView::contextMenuEvent(QContextMenuEvent *event)
{
    const QWebEngineContextMenuRequest *request = lastContextMenuRequest();
    QMenu *menu = request ? createStandardContextMenu() : new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    // The page's own menu, as browsers have it: not over a link, a picture
    // or a field the reader types in.
    if (!request
        || (request->linkUrl().isEmpty() && request->mediaType() == QWebEngineContextMenuRequest::MediaTypeNone
            && !request->isContentEditable())) {
        if (!menu->isEmpty())
            menu->addSeparator();
        AddEncodingMenu(menu);
    }
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(event->globalPos());
}
