#pragma once
// A main window over a console core with its working folders in a temporary
// place: what every window test starts from. open() puts it on a hand-driven
// clock with no device (the session takes itself for connected);
// LiveWindowFixture (live_window_fixture.h) connects it to the simulated
// concentrator on the real clock and timers.

#include "session/console_core.h"
#include "ui/main/main_window.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace qln::test {

struct WindowFixture {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<ConsoleCore> core;
    std::unique_ptr<MainWindow> win;

    virtual ~WindowFixture() = default;

    bool open()
    {
        clock = std::make_unique<ManualClock>();
        if (!openOn(*clock))
            return false;
        core->setTimersEnabled(false);
        core->session().setConnectedForTesting();
        return true;
    }

    virtual void close()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                box->close();
        }
        win.reset();
        core.reset();
        clock.reset();
        dir.reset();
    }

protected:
    bool openOn(const Clock& c)
    {
        dir = std::make_unique<QTemporaryDir>();
        core = std::make_unique<ConsoleCore>(c);
        MainWindowOptions options;
        options.dataRoot = dir->path();
        win = std::make_unique<MainWindow>(*core, options);
        win->show();
        return dir->isValid() && QTest::qWaitForWindowExposed(win.get());
    }
};

} // namespace qln::test
