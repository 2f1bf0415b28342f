#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <array>

// How the pages of a view are read when they do not say their charset.
//
// The engine reads such a page in the encoding its own detector recognises
// in the first bytes (GBK, Big5, Shift_JIS…), but it never answers UTF-8 for
// a page from the network: it falls back on its default encoding then, which
// out of the box is Latin-1, so an undeclared UTF-8 page came out garbled.
// With UTF-8 as the default a page is read as browsers read it: UTF-8 bytes
// as UTF-8, GBK text as GBK. The reader may still choose for a site.
namespace PageEncoding {

enum class TChoice { Auto, Gbk, Utf8, Big5 };
inline constexpr std::array<TChoice, 4> kChoices = {TChoice::Auto, TChoice::Gbk, TChoice::Utf8, TChoice::Big5};

// The menu's name of a choice: "自动", "GBK", "UTF-8", "Big5".
QString Caption(TChoice choice);
// The engine's default encoding for the choice.
QString EngineName(TChoice choice);

} // namespace PageEncoding

// The reader's choices of a view, by site: a site that names no charset and
// that the engine reads wrong is read as chosen on all its pages.
class TPageEncodings
{
public:
    PageEncoding::TChoice Choice(const QUrl &page) const;
    void Choose(const QUrl &page, PageEncoding::TChoice choice);
    // The encoding the engine is to read the page in when neither the page
    // nor its own detector says another.
    QString DefaultFor(const QUrl &page) const;

private:
    QHash<QString, PageEncoding::TChoice> FChoices; // by host; Auto is no entry
};
