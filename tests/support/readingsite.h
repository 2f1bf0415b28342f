#pragma once

// The reading view's tests: the window opened with the view on, and the
// chapter as the view shows it.
#include "chaptersite.h"

#include "readingview.h"

#include <QtCore/QFile>

class ReadingSiteTest : public ChapterSiteTest
{
protected:
    static constexpr const char *kReader = "document.getElementById('lekto-reader')";

    // The view's title, paragraphs and bar links ([text=href]) as shown.
    struct Shown {
        bool present = false;
        QString title;
        QStringList paragraphs, bar;
    };
    Shown shown(LektoHarness &h)
    {
        const QVariantList v =
            h.js(QStringLiteral("(function(){var a=%1;if(!a)return [];var t=a.querySelector('h1');"
                                "return [t?t.textContent:'',[].map.call(a.querySelectorAll('.lekto-text p'),function(p){return p.textContent;}),"
                                "[].map.call(a.querySelectorAll('.lekto-bottom a'),function(x){return x.textContent+'='+x.href;})];})()")
                     .arg(QLatin1String(kReader)))
                .toList();
        if (v.size() != 3)
            return {};
        return {true, v[0].toString(), v[1].toStringList(), v[2].toStringList()};
    }
    // Opens the window with the view on, the rules file written first.
    TFLekto &openReading(LektoHarness &h, const QByteArray &rules = {})
    {
        if (!rules.isNull()) {
            QFile f(h.dir.filePath(QString::fromLatin1(Reading::TRules::kFileName)));
            f.open(QIODevice::WriteOnly);
            f.write(rules);
        }
        TFLekto &w = h.open();
        w.resize(1280, 800);
        if (!w.FReadingView->Settings().enabled)
            w.FReadingView->Toggle();
        return w;
    }
};
