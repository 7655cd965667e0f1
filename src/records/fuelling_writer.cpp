/*
 * Runs every fuelling-database call on a dedicated thread, through a worker object that lives
 * there. post queues a closure to that worker, which creates the FuellingDb on first use and runs
 * the work. Replies come back through Shared::answer as a queued call to the writer, but only
 * while the writer still exists. Each asynchronous request raises waiting_ when sent; on reply it
 * lowers waiting_, emits answered and calls the caller's callback. open alone blocks, on a
 * promise, for up to kOpenWaitMs.
 */
#include "records/fuelling_writer.h"

#include <QMetaObject>
#include <QThread>

#include <future>
#include <mutex>

namespace qln {

// What the writer's thread and the owner share: the database (used on the
// writer's thread only) and whom to answer (cleared, under the lock, when
// the owner goes, so that a late answer is never posted to it).
struct FuellingWriter::Shared {
    // Guards receiver, which the writer's thread reads and the destructor clears.
    std::mutex lock;
    QObject* receiver = nullptr;
    // Created by the first posted work and reset when the thread finishes, so it is only ever
    // touched on the writer's thread.
    std::unique_ptr<FuellingDb> db;

    void answer(std::function<void()> fn)
    {
        // The lock is held across invokeMethod, so the destructor cannot clear receiver between
        // the check and the post.
        const std::lock_guard<std::mutex> g(lock);
        if (receiver)
            QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
    }
};

FuellingWriter::FuellingWriter(QObject* parent)
    : QObject(parent), thread_(new QThread), worker_(new QObject), shared_(std::make_shared<Shared>())
{
    shared_->receiver = this;
    thread_->setObjectName(QStringLiteral("fuelling-writer"));
    worker_->moveToThread(thread_);
    // The connection is closed on the thread that opened it, as the thread
    // ends.
    connect(
        thread_, &QThread::finished, thread_, [shared = shared_] { shared->db.reset(); }, Qt::DirectConnection);
    thread_->start();
}

FuellingWriter::~FuellingWriter()
{
    {
        const std::lock_guard<std::mutex> g(shared_->lock);
        // Cleared before quitting, so work still finishing on the thread posts no answer to this
        // object.
        shared_->receiver = nullptr;
    }
    thread_->quit();
    // quit takes effect only after the closure running now returns, hence the bounded wait before
    // deleting.
    if (thread_->wait(kStopWaitMs)) {
        delete worker_;
        delete thread_;
        return;
    }
    // Held by the database past every time limit: the thread is left to the
    // end of the process (it answers nobody).
    qWarning("qlnconsole: o banco de abastecimentos não respondeu; a gravação em curso foi abandonada");
}

void FuellingWriter::post(std::function<void(FuellingDb&)> work)
{
    // Each closure holds its own shared_ptr, so Shared and the database outlive the writer if the
    // thread is abandoned.
    std::shared_ptr<Shared> shared = shared_;
    QMetaObject::invokeMethod(
        worker_,
        [shared, work = std::move(work)] {
            if (!shared->db)
                shared->db = std::make_unique<FuellingDb>();
            work(*shared->db);
        },
        Qt::QueuedConnection);
}

bool FuellingWriter::open(const StoreTarget& target, QString* why)
{
    target_ = target;
    // The promise is shared with the closure, so a reply that arrives after the timeout still has
    // a live promise to set.
    auto result = std::make_shared<std::promise<std::pair<bool, QString>>>();
    std::future<std::pair<bool, QString>> answer = result->get_future();
    post([target, result](FuellingDb& db) {
        QString reason;
        const bool ok = db.open(target, &reason);
        result->set_value({ok, reason});
    });
    // On timeout open_ is left unchanged and the open stays queued. Its late result is dropped,
    // but later requests use whatever connection it made.
    if (answer.wait_for(std::chrono::milliseconds(kOpenWaitMs)) != std::future_status::ready) {
        if (why)
            *why = QStringLiteral("banco de abastecimentos %1: não respondeu em %2 s")
                       .arg(target.text)
                       .arg(kOpenWaitMs / 1000);
        return false;
    }
    const auto [ok, reason] = answer.get();
    open_ = ok;
    if (!ok && why)
        *why = reason;
    return ok;
}

void FuellingWriter::openLater(const StoreTarget& target, OpenDone done)
{
    target_ = target;
    ++waiting_;
    std::shared_ptr<Shared> shared = shared_;
    // this is touched only inside the answer closure, which runs on the writer's thread and only
    // while receiver is set.
    post([this, shared, target, done = std::move(done)](FuellingDb& db) {
        QString reason;
        const bool ok = db.open(target, &reason);
        shared->answer([this, ok, reason, done] {
            --waiting_;
            open_ = ok;
            Q_EMIT answered();
            if (done)
                done(ok, reason);
        });
    });
}

void FuellingWriter::put(const StoredFuelling& f, PutDone done)
{
    ++waiting_;
    std::shared_ptr<Shared> shared = shared_;
    post([this, shared, f, done = std::move(done)](FuellingDb& db) {
        QString why;
        // done receives FuellingDb's Put result and reason as they are.
        const FuellingDb::Put put = db.put(f, &why);
        shared->answer([this, put, why, done] {
            --waiting_;
            Q_EMIT answered();
            if (done)
                done(put, why);
        });
    });
}

void FuellingWriter::putFileLines(std::vector<FileLineFuelling> lines,
                                  std::function<void(int added, const QString& why)> done)
{
    ++waiting_;
    std::shared_ptr<Shared> shared = shared_;
    post([this, shared, lines = std::move(lines), done = std::move(done)](FuellingDb& db) {
        int added = 0;
        QString why;
        // Stops at the first failure, so added counts only lines before it. AlreadyStored lines
        // are passed over without counting, and why is what the last putFileLine call left in it.
        for (const FileLineFuelling& f : lines) {
            const FuellingDb::Put put = db.putFileLine(f, &why);
            if (put == FuellingDb::Put::Failed)
                break;
            if (put != FuellingDb::Put::AlreadyStored)
                ++added;
        }
        shared->answer([this, added, why, done] {
            --waiting_;
            Q_EMIT answered();
            if (done)
                done(added, why);
        });
    });
}

void FuellingWriter::lastRecord(const QString& serial, std::function<void(int)> done)
{
    ++waiting_;
    std::shared_ptr<Shared> shared = shared_;
    post([this, shared, serial, done = std::move(done)](FuellingDb& db) {
        // The value from FuellingDb::lastRecord goes to done as it is.
        const int last = db.lastRecord(serial);
        shared->answer([this, last, done] {
            --waiting_;
            Q_EMIT answered();
            if (done)
                done(last);
        });
    });
}

} // namespace qln
