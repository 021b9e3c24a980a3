#pragma once

#include "features/logos/logos.h"

// The posters and covers of movies and series (services.get<Posters>()):
// downloaded once per address, kept in memory and on disk and decoded off
// the user-interface thread exactly as channel logos are, in a table and a
// disk folder of their own, drawn by the "qzposter" image provider (decoded
// to fill their box, cropped, with rounded corners). Panels hand out no
// placeholder picture for posters, so no digest is checked.
class Posters : public Logos
{
    Q_OBJECT
public:
    static constexpr const char *imageProvider = "qzposter";

    static Settings settingsFrom(const Config &config);

    explicit Posters(qz::Services &services, QObject *parent = nullptr);
};
