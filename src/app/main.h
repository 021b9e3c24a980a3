#pragma once

#include "platform/platform.h"

class QQmlEngine;
class QQmlError;
namespace qz {
class Services;
}

namespace qz {
// Start-up on a given engine and window, everything but showing the root:
// fills `services` (the settings store unless they have one, the navigator
// with every screen, …) in a fixed order and installs them as the current
// services. Used by the entry point and by tests that build a real window
// (with services of their own).
bool prepareCore(QzHostContext *ctx, Services &services);
// The address of the root view.
QUrl rootUrl();
// A warning of the toolkit about a failure a view answers itself (a picture
// by address that does not load): not logged as an error.
bool isHandledFailure(const QQmlError &e);
} // namespace qz

extern "C" Q_DECL_EXPORT bool qz_app_main(QzHostContext *ctx);
