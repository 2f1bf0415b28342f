#pragma once

// A sound server of the test's own, on a machine with no sound card: a
// PulseAudio with a null sink, whose sound can be recorded from its monitor,
// and the speech-dispatcher that the program's speech spawns talking to it.
// Everything lives in a private runtime folder, so the reader's own servers
// are neither used nor disturbed.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <cmath>
#include <csignal>
#include <sys/prctl.h>

struct SoundSandbox {
    QTemporaryDir dir;
    QProcess pulse;
    QString problem; // why there is no sound server, when there is none

    static constexpr const char *kSink = "lekto_test";

    SoundSandbox()
    {
        for (const char *tool : {"pulseaudio", "parecord", "speech-dispatcher"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
                problem = QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
                return;
            }
        const QString runtime = dir.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime + QStringLiteral("/pulse"));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        // Neither the reader's speech-dispatcher nor their settings for it.
        qunsetenv("SPEECHD_ADDRESS");
        QDir().mkpath(dir.filePath(QStringLiteral("config")));
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("PULSE_RUNTIME_PATH", (runtime + QStringLiteral("/pulse")).toLocal8Bit());
        const QString socket = runtime + QStringLiteral("/pulse/native");
        qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
        pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // It goes with the test, even when the test crashes.
        pulse.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        pulse.start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"),
                     QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                     QStringLiteral("--load=module-null-sink sink_name=") + QLatin1String(kSink)});
        if (!pulse.waitForStarted(5000)) {
            problem = QStringLiteral("pulseaudio did not start: ") + pulse.errorString();
            return;
        }
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(socket) && t.elapsed() < 10000 && pulse.state() == QProcess::Running)
            QTest::qWait(50);
        if (!QFile::exists(socket))
            problem = QStringLiteral("pulseaudio made no socket");
    }

    ~SoundSandbox()
    {
        // The speech-dispatcher spawned for the test goes with it.
        QFile pid(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(QStringLiteral("speech-dispatcher/pid/speech-dispatcher.pid")));
        if (pid.open(QIODevice::ReadOnly)) {
            const int n = pid.readAll().trimmed().toInt();
            if (n > 1)
                ::kill(n, SIGTERM);
        }
        pulse.terminate();
        if (!pulse.waitForFinished(3000))
            pulse.kill();
        pulse.waitForFinished(1000);
    }

    // Records the sink's sound (16-bit mono at 16 kHz) until stopped.
    struct Recording {
        QProcess process;
        QByteArray samples;

        double rms() const
        {
            const auto *s = reinterpret_cast<const qint16 *>(samples.constData());
            const qsizetype n = samples.size() / 2;
            if (n == 0)
                return 0;
            double sum = 0;
            for (qsizetype i = 0; i < n; ++i)
                sum += double(s[i]) * s[i];
            return std::sqrt(sum / n) / 32768.0;
        }
        double seconds() const { return samples.size() / 2 / 16000.0; }
    };

    void start(Recording &r)
    {
        r.samples.clear();
        QObject::connect(&r.process, &QProcess::readyReadStandardOutput, &r.process,
                         [&r] { r.samples += r.process.readAllStandardOutput(); });
        r.process.start(QStringLiteral("parecord"), {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                                     QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
                                                     QStringLiteral("-d"), QLatin1String(kSink) + QStringLiteral(".monitor")});
        r.process.waitForStarted(5000);
    }
    void stop(Recording &r)
    {
        r.process.terminate();
        r.process.waitForFinished(3000);
        r.samples += r.process.readAllStandardOutput();
    }
};
