#pragma once

// A chapter's paragraphs cut into the sentences read aloud one at a time:
// a long paragraph starts at once, and the sentence being read can be
// marked in the paragraph it stands in. Plain QtCore.
#include <QtCore/QList>
#include <QtCore/QStringList>

namespace Speech {

struct TSentence {
    int paragraph = 0; // index in the paragraphs given
    int start = 0;     // in UTF-16 units of that paragraph
    int length = 0;
    bool operator==(const TSentence &) const = default;
};

// Longer sentences are cut at a comma (or, with none, anywhere): the engine
// says nothing until it has the whole sentence.
constexpr int kMostChars = 120;

// Sentences end at 。！？!?；;… (a run of them), with the closing quotes and
// brackets that follow, and at line ends and paragraph ends. Spaces around
// a sentence are left out of it; a piece with nothing to say (only
// punctuation or spaces) is no sentence.
QList<TSentence> Split(const QStringList &paragraphs, int mostChars = kMostChars);

// Whether a text has anything to say: a letter or a digit.
bool Speakable(QStringView text);

} // namespace Speech
