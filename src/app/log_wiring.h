#pragma once

// Hands the diagnostic log what it may not reach by itself: the file writer,
// the uploader to the log collector (HTTP, the collector's key) and the
// device id, player engine and decoder migration of the settings store.
// Start-up calls it before the log opens; tests that open the log do too.
namespace qz {
void wireLog();
} // namespace qz
