// The view's zoom: the engine's page zoom, the document's own beyond its
// range, and the text size.
#include "browserview.h"

#include "browserpage.h"
#include "scripts.h"

#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineCore/QWebEngineSettings>

#include <algorithm>
#include <array>

namespace {

// Text-size steps 0 (smallest) to 4 (largest), as default font sizes in pixels.
constexpr std::array<int, 5> kTextSizes = {12, 14, 16, 19, 24};

} // namespace

void TBrowserView::SetZoomPercent(int value)
{
    if (value == FZoomPercent)
        return;
    FZoomPercent = value;
    applyZoom();
}

void TBrowserView::applyZoom()
{
    // Qt ignores page-zoom factors outside the engine's range, and Chromium
    // keeps a zoom per host, so a page of another host would come back at
    // 100 %. The view sets its zoom again for every document it shows: the
    // engine's page zoom as far as it goes, the document's own CSS zoom for
    // the rest (10 % is 25 % × 0.4, 1000 % is 500 % × 2).
    const double total = std::max(FZoomPercent, 1) / 100.0;
    const double engine = std::clamp(total, kMinZoomPercent / 100.0, kMaxZoomPercent / 100.0);
    if (!qFuzzyCompare(zoomFactor(), engine))
        setZoomFactor(engine);
    const double css = total / engine;
    const QString name = QStringLiteral("lekto-zoom");
    for (const auto &script : FPage->scripts().find(name))
        FPage->scripts().remove(script);
    if (!qFuzzyCompare(css, 1.0)) {
        QWebEngineScript script;
        script.setName(name);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(Scripts::documentZoomWhenReady(css));
        FPage->scripts().insert(script);
    }
    FPage->runJavaScript(Scripts::documentZoom(css), QWebEngineScript::ApplicationWorld);
    applyFit(total);
}

void TBrowserView::applyFit(double zoom)
{
    // A page the zoom widens past the view would be read sideways, the
    // start of its lines out of sight and the arrows scrolling instead of
    // turning chapters: it is kept within the view instead.
    const QString name = QStringLiteral("lekto-fit");
    for (const auto &script : FPage->scripts().find(name))
        FPage->scripts().remove(script);
    if (zoom > 1.0) {
        QWebEngineScript script;
        script.setName(name);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(Scripts::fitToView(zoom));
        FPage->scripts().insert(script);
    }
    FPage->runJavaScript(Scripts::fitToView(zoom), QWebEngineScript::ApplicationWorld);
}

void TBrowserView::SetZoom(int step)
{
    FZoomStep = std::clamp(step, 0, static_cast<int>(kTextSizes.size()) - 1);
    FPage->settings()->setFontSize(QWebEngineSettings::DefaultFontSize, kTextSizes[static_cast<std::size_t>(FZoomStep)]);
}
