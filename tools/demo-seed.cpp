// qz-demo-seed CONFIG_DIR SERVER USER PASS: saves a profile as the active one
// in the preferences of CONFIG_DIR, exactly as a sign-in would.

#include "core/store.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>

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
    QCoro::waitFor(store.saveProfile(p));
    return 0;
}
