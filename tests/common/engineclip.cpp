/*
 * Test helpers that create a playback engine with null audio output and generate a short clip by
 * running ffmpeg and reading its output file back.
 */
#include "engineclip.h"

#include "playback/engine.h"

#include <QFile>
#include <QProcess>

namespace qztest {

// An engine as the tests use it: no sound device.
std::unique_ptr<MpvEngine> makeEngine()
{
    auto e = std::make_unique<MpvEngine>(QStringLiteral("auto"));
    e->setProp(QStringLiteral("ao"), QStringLiteral("null"));
    return e;
}

QByteArray makeClip(const QString &dir)
{
    const QString out = dir + QStringLiteral("/clip.ts");
    QProcess ff;
    // Both inputs are synthesised by lavfi, so no source media is needed. -y overwrites an earlier
    // clip instead of asking. -g 12 puts at most 12 frames in a group, a key frame at least every
    // 0.48 s at 25 frames per second.
    ff.start(QStringLiteral("ffmpeg"),
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
              QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=s=320x240:r=25:d=6"),
              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
              QStringLiteral("sine=f=440:sample_rate=48000:d=6"), QStringLiteral("-c:v"), QStringLiteral("mpeg2video"),
              QStringLiteral("-g"), QStringLiteral("12"), QStringLiteral("-b:v"), QStringLiteral("300k"),
              QStringLiteral("-c:a"), QStringLiteral("mp2"), QStringLiteral("-f"), QStringLiteral("mpegts"), out});
    if (!ff.waitForFinished(60000) || ff.exitCode() != 0)
        return {};
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace qztest
