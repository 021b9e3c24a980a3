/*
 * Walks the visual tree of Qt Quick items (childItems, parentItem), not QObject ownership, to find
 * items by name or to name one.
 */
#include "items.h"

namespace qztest {

QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem *c : root->childItems()) {
        if (QQuickItem *f = findItem(c, objectName))
            return f;
    }
    return nullptr;
}

QString describeFocus(QQuickItem *item)
{
    if (!item)
        return QString();
    if (!item->objectName().isEmpty())
        return item->objectName();
    const QString type = QString::fromLatin1(item->metaObject()->className());
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->objectName().isEmpty())
            return type + QStringLiteral(" in ") + p->objectName();
    }
    return type;
}

QQuickItem *repeaterItem(QObject *repeater, int i)
{
    // itemAt is called by name through the meta-object, so no Repeater class is needed here; a
    // failed call leaves `it` null.
    QQuickItem *it = nullptr;
    QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem *, it), Q_ARG(int, i));
    return it;
}

} // namespace qztest
