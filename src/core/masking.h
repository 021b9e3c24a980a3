#pragma once

#include <QString>

namespace qz {

// The text with every secret replaced by "***" where it stands: the password
// segment of stream addresses ("/live/USER/PASS/…", also movie, series and
// timeshift), the values of "password=" and of query parameters and JSON
// members named like secrets (password, pass, pin, token, key, …), the
// password in an address's user part, and `literal` (the upload key, when it
// has at least 8 characters) wherever it occurs. Nothing else is searched
// for: the letters of a password elsewhere in the text stay as they are, so
// the mask never tells where they occur. Masking twice changes nothing more.
QString maskSecrets(const QString &text, const QString &literal = {});

} // namespace qz
