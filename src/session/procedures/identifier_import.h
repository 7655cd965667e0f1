#pragma once
// Importing an identifier file (states 76-79): one line per exchange, 0x0D
// with the identifier text the import source builds from the line (76-77
// short format, 78-79 table format). A line is sent again, as any request,
// when its answer does not come by the deadline, when the answer has another
// code or when the device refuses it; its fourth failure ends the import (the
// line is then refused, or sent without an answer). At the end of the file
// the identifier table is read back as a record file.

#include "session/procedure.h"

#include <QByteArray>

namespace qln {

class IdentifierImport : public Procedure {
    Q_OBJECT
public:
    static constexpr Ms kReplyMs = 5000;

    explicit IdentifierImport(Session& s) : Procedure(s) { }
    std::span<const std::uint8_t> states() const override
    {
        static constexpr std::uint8_t list[] = {sm::kImportShort, sm::kImportShortReply, sm::kImportTable,
                                                sm::kImportTableReply};
        return list;
    }
    void step(std::uint8_t state) override;
    void abort() override;

    std::uint8_t start();
    bool running() const { return running_; }

    // Lines the device refused in the running (or last) import.
    int refused() const { return refused_; }

Q_SIGNALS:
    // One line ended: written, or refused for the last time; its result as
    // the log shows it.
    void lineWritten(bool ok, const QString& text, std::uint32_t rgb);
    // The line sent last got no answer through all its resends: the import
    // ends with it.
    void lineUnanswered(const QString& text, std::uint32_t rgb);
    // The import ended after `written` lines were written (refused ones not
    // counted); `complete` when the file ended.
    void finished(int written, bool complete);

private:
    void end(bool complete);

    bool running_ = false;
    int written_ = 0;
    int refused_ = 0;
    // The line being written (sent again until it is answered or fails).
    QByteArray line_;
    bool haveLine_ = false;
};

} // namespace qln
