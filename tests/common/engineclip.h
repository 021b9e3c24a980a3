#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class MpvEngine;

namespace qztest {

// An engine as the tests use it: no sound device.
std::unique_ptr<MpvEngine> makeEngine();
// A 6 s MPEG-TS clip (test picture, 440 Hz tone) made by ffmpeg in `dir`;
// empty when ffmpeg failed.
QByteArray makeClip(const QString &dir);

} // namespace qztest
