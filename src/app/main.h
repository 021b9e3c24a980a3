#pragma once

#include "platform/platform.h"

class QQmlEngine;
class QQmlError;

namespace qz {
// Start-up steps 2 to 9 on a given engine and window: everything but showing
// the root. Used by the entry point and by tests that build a real window.
bool prepareCore(QzHostContext *ctx);
// The address of the root view.
QUrl rootUrl();
// A warning of the toolkit about a failure a view answers itself (a picture
// by address that does not load): not logged as an error.
bool isHandledFailure(const QQmlError &e);
} // namespace qz

extern "C" Q_DECL_EXPORT bool qz_app_main(QzHostContext *ctx);
