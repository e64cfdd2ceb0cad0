#include "platform/data/StatementRunner.h"

#include "platform/core/SignalFreeThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <exception>

namespace quelvar::data {

StatementRunner& StatementRunner::instance() {
    static StatementRunner runner;
    return runner;
}

bool StatementRunner::beside() const {
    const QCoreApplication* application = QCoreApplication::instance();
    return beside_ && application && QThread::currentThread() == application->thread();
}

void StatementRunner::run(EngineCancel* cancel, const std::function<void()>& work) {
    if (!beside()) {
        work();
        return;
    }
    if (running_) throw core::EDatabaseError(QStringLiteral("Aguarde o fim do comando em execução"));
    running_ = true;
    cancelled_ = false;
    cancel_ = cancel;
    clock_.start();
    emit started();
    const auto end = qScopeGuard([this] {
        running_ = false;
        cancel_ = nullptr;
        emit finished();
    });

    QEventLoop loop;
    std::exception_ptr error;
    std::atomic<bool> done{false};
    // The process's signals stay with the caller's thread, whose handlers decide what a signal means now.
    std::thread worker = core::signalFreeThread([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done.store(true);
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    if (!done.load()) {
        // The application is ending under the call: it must not outlive what it works on.
        this->cancel();
        loop.processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    worker.join();
    // The quit posted to the loop is dropped with it.
    QCoreApplication::removePostedEvents(&loop);
    if (error) {
        if (cancelled_) throw ECancelled();
        std::rethrow_exception(error);
    }
}

void StatementRunner::cancel() {
    // Asked again, it is sent again: a request that reached the engine before the statement did is lost.
    if (!running_) return;
    cancelled_ = true;
    if (cancel_) cancel_->cancel();
}

} // namespace quelvar::data
