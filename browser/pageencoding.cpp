/*
 * Maps each encoding choice to its menu caption and to the engine's default encoding, where Auto
 * and UTF-8 both give UTF-8. It also keeps a view's choices by lower-cased host, storing Auto as
 * no entry.
 */
#include "pageencoding.h"

namespace PageEncoding {

QString Caption(TChoice choice)
{
    switch (choice) {
    case TChoice::Auto: return QStringLiteral("自动");
    case TChoice::Gbk: return QStringLiteral("GBK");
    case TChoice::Utf8: return QStringLiteral("UTF-8");
    case TChoice::Big5: return QStringLiteral("Big5");
    }
    return {};
}

QString EngineName(TChoice choice)
{
    switch (choice) {
    case TChoice::Gbk: return QStringLiteral("GBK");
    case TChoice::Big5: return QStringLiteral("Big5");
    case TChoice::Auto:
    case TChoice::Utf8: break;
    }
    return QStringLiteral("UTF-8");
}

} // namespace PageEncoding

using PageEncoding::TChoice;

TChoice TPageEncodings::Choice(const QUrl &page) const
{
    return FChoices.value(page.host().toLower(), TChoice::Auto);
}

void TPageEncodings::Choose(const QUrl &page, TChoice choice)
{
    const QString host = page.host().toLower();
    // Choosing Auto removes the host's entry, so the hash holds only hosts set to something other
    // than Auto.
    if (choice == TChoice::Auto)
        FChoices.remove(host);
    else
        FChoices.insert(host, choice);
}

QString TPageEncodings::DefaultFor(const QUrl &page) const
{
    return PageEncoding::EngineName(Choice(page));
}
