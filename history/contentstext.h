#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

// The text of a contents page's links and attributes, for the list reader.
namespace ContentsList {

// A link's text: tags out, entities read, spaces made single.
QString PlainText(QStringView html);
// An attribute's value as the browser reads it: "&amp;" is "&".
QString AttributeValue(QStringView raw);

} // namespace ContentsList
