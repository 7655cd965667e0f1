#pragma once
// A main window over a console core on a hand-driven clock, with its working
// folders in a temporary place: what most window tests start from.

#include "session/console_core.h"
#include "ui/main/main_window.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace qln::test {

struct WindowFixture {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<ConsoleCore> core;
    std::unique_ptr<MainWindow> win;

    bool open()
    {
        dir = std::make_unique<QTemporaryDir>();
        clock = std::make_unique<ManualClock>();
        core = std::make_unique<ConsoleCore>(*clock);
        core->setTimersEnabled(false);
        core->session().setConnectedForTesting();
        MainWindowOptions options;
        options.dataRoot = dir->path();
        win = std::make_unique<MainWindow>(*core, options);
        win->show();
        return dir->isValid() && QTest::qWaitForWindowExposed(win.get());
    }

    void close()
    {
        win.reset();
        core.reset();
        clock.reset();
        dir.reset();
    }
};

} // namespace qln::test
