// qz-demo-seed CONFIG_DIR SERVER USER PASS: saves a profile as the active one
// in the preferences of CONFIG_DIR, exactly as a sign-in would. It replaces the
// profile of the same user on a local demo panel, whatever port that had, so
// that runs on changing ports do not pile up profiles.

#include "core/store.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QUrl>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 5) {
        std::fputs("usage: qz-demo-seed CONFIG_DIR SERVER USER PASS\n", stderr);
        return 2;
    }
    QDir().mkpath(a[1]);
    Store store(a[1] + QStringLiteral("/prefs.json"));
    store.init();
    Profile p;
    p.name = a[3];
    p.server = a[2];
    p.user = a[3];
    p.pass = a[4];
    const QString host = QUrl(p.server).host();
    for (const Profile &old : store.profiles()) {
        if (old.user == p.user && old.key() != p.key() && QUrl(old.server).host() == host)
            QCoro::waitFor(store.removeProfile(old));
    }
    QCoro::waitFor(store.saveProfile(p));
    return 0;
}
