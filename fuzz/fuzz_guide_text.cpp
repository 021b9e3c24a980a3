// Guide texts (base64 of UTF-8 or plain) and channel names: decoding never
// fails, and the separator test agrees with its regular expression.
#include "provider/catalogue.h"
#include "provider/epg.h"
#include "provider/values.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!xt::validUtf8(bytes))
        return 0;
    const QString text = QString::fromUtf8(bytes);
    (void)xt::decodeGuideText(text);
    static const QRegularExpression re(QStringLiteral("^[^\\p{L}\\p{N}\\s]{2,}.*\\S.*[^\\p{L}\\p{N}\\s]{2,}$"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    if (LiveChannel::looksSep(text) != re.match(text.trimmed()).hasMatch())
        __builtin_trap();
    (void)LiveChannel::sepLabel(text);
    (void)xt::parsePanelTime(text);
    (void)xt::parseWhole(text);
    return 0;
}
