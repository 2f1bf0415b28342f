#pragma once

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QString>

// Runs epubcheck on a file; its verdict and what it said.
inline bool epubcheck(const QString &path, QString *said)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("epubcheck"));
    if (program.isEmpty()) {
        *said = QStringLiteral("epubcheck is not installed (Debian package epubcheck)");
        return false;
    }
    QFile jar(program);
    const bool isJar = jar.open(QIODevice::ReadOnly) && jar.read(4) == "PK\x03\x04";
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Debian installs it as the jar itself, run through binfmt_misc where
    // that is set up; containers often lack it, so the jar is given to java.
    if (isJar)
        p.start(QStringLiteral("java"), {QStringLiteral("-jar"), QFileInfo(program).canonicalFilePath(), path});
    else
        p.start(program, {path});
    if (!p.waitForStarted()) {
        *said = QStringLiteral("epubcheck could not be started: ") + p.errorString();
        return false;
    }
    if (!p.waitForFinished(90000)) {
        p.kill();
        p.waitForFinished();
        *said = QStringLiteral("epubcheck did not finish in 90 s");
        return false;
    }
    *said = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
