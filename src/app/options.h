#pragma once
// The console's command line: every option declared once, in the order
// `--help` lists them. The jobs (jobs.h) name the options they read.

#include <QCommandLineParser>
#include <QStringList>

namespace qln {

class ConsoleOptions {
public:
    ConsoleOptions();

    // Reads the arguments; false with errorText() when the line is wrong.
    // Right, `--help` and `--version` print and end the program here.
    bool parse(const QStringList& arguments);
    QString errorText() const { return cli_.errorText(); }

    bool isSet(const char* name) const { return cli_.isSet(QString::fromLatin1(name)); }
    QString value(const char* name) const { return cli_.value(QString::fromLatin1(name)); }
    QStringList values(const char* name) const { return cli_.values(QString::fromLatin1(name)); }
    QStringList positional() const { return cli_.positionalArguments(); }
    // For the options a feature declares itself (before parse()).
    QCommandLineParser& parser() { return cli_; }

private:
    QCommandLineParser cli_;
    QCommandLineOption help_;
    QCommandLineOption version_;
};

} // namespace qln
