// Shared by the harnesses: decode fuzzer bytes as a provider answer.
#pragma once

#include "provider/values.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>

inline std::optional<xt::Json> fuzzAnswer(const uint8_t *data, size_t size)
{
    return xt::Json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
}
