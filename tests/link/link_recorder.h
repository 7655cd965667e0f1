/*
 * Collects everything a Link reports into string lists and counters, so a test can drive the link
 * and then check what it said. Each signal gets a lambda that appends the text or bumps a counter.
 * The recorder also installs itself as the link's session hooks, so closes and abandoned
 * connections are counted too. Construct it against the link before driving the link.
 */
#pragma once
// Records what a link tells through its signals and the session hooks.

#include "link/link.h"

#include <QObject>
#include <QStringList>

namespace qln::test {

struct LinkRecorder : LinkSessionHooks {
    QStringList texts, errorLines, portLabels, status, stuck;
    int firstPage = 0, menusOff = 0, closed = 0, abandoned = 0, dialogShown = 0;

    explicit LinkRecorder(Link& link)
    {
        QObject::connect(&link, &Link::connectionTextChanged, [this](const QString& t) { texts << t; });
        QObject::connect(&link, &Link::errorCodeLineChanged, [this](const QString& t) { errorLines << t; });
        QObject::connect(&link, &Link::portLabelChanged, [this](const QString& t) { portLabels << t; });
        QObject::connect(&link, &Link::firstPageRequested, [this] { ++firstPage; });
        QObject::connect(&link, &Link::connectionGivenUp, [this] { ++menusOff; });
        QObject::connect(&link, &Link::connectionDialogRequested, [this] { ++dialogShown; });
        QObject::connect(&link, &Link::serialPortStuck, [this](const QString& t) { stuck << t; });
        QObject::connect(&link, &Link::statusMessage, [this](const QString& t, quint32 rgb, int ms, int size) {
            // Each status message becomes one string "text|colour|ms|size", with the colour as six
            // zero-padded hex digits. For example, rgb 0xff0000, 5000 ms and size 0 give
            // "…|ff0000|5000|0", so a test compares one value.
            status << QStringLiteral("%1|%2|%3|%4").arg(t).arg(rgb, 6, 16, QLatin1Char('0')).arg(ms).arg(size);
        });
        // The hooks are registered in the constructor, so closes are counted from the moment the
        // recorder exists.
        link.setSessionHooks(this);
    }
    void linkClosed() override { ++closed; }
    void connectionAbandoned() override { ++abandoned; }
};

} // namespace qln::test
