#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

// The small JSON stores kept beside the history.
namespace JsonFile {

enum class TOutcome {
    Read,      // read whole, or there is no file yet
    SetAside,  // damaged (or of another version): kept as fileName.bad, out of the way of the next save
    Unreadable // could not be opened, or set aside: it is still there, and must not be written over
};

struct TRead {
    TOutcome outcome = TOutcome::Read;
    QString why; // for the reader, when not Read
    explicit operator bool() const { return outcome == TOutcome::Read; }
};

// Reads the object in fileName into out; a missing file is an empty object.
// A file that cannot be read as an object (or, with version >= 0, is of
// another version) is set aside; one that cannot be opened at all (held by
// another program, no permission) is left where it is.
TRead Load(const QString &fileName, QJsonObject &out, int version = -1);
// The same, true only when read.
bool Read(const QString &fileName, QJsonObject &out, int version = -1);
// Written whole or not at all; throws ELektoError naming the file.
void Write(const QString &fileName, const QJsonObject &object);

} // namespace JsonFile
