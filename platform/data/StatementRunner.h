#pragma once

#include "platform/core/Exception.h"

#include <QElapsedTimer>
#include <QObject>
#include <functional>

namespace quelvar::data {

// Stops the statement that runs on one connection, through the engine's own cancel, so that the server stops
// working too. Made on the caller's thread before the statement starts; cancel() is called there as well,
// while the statement runs on the runner's thread.
class EngineCancel {
public:
    virtual ~EngineCancel() = default;
    virtual void cancel() = 0;
    // For an engine that cancels a statement and not a connection: its handle, once the running thread has it.
    virtual void setStatement(void* /*handle*/) {}
};

// A statement stopped on request; what the engine said about it is not the user's concern.
class ECancelled : public core::EDatabaseError {
public:
    ECancelled() : EDatabaseError(QStringLiteral("Comando cancelado.")) {}
};

// Runs the engine's blocking calls beside the program's event loop: the call goes to a thread of its own and
// the caller waits in a local event loop, so windows keep painting and taking keys meanwhile. One call runs
// at a time; only that call's thread touches the connection while it runs. Off (the default) or outside
// the main thread the call simply runs where it is called, at no cost.
class StatementRunner : public QObject {
    Q_OBJECT
public:
    static StatementRunner& instance();

    void setBeside(bool beside) { beside_ = beside; }
    // Whether the next call would run beside: only then is an EngineCancel worth making.
    bool beside() const;
    bool running() const { return running_; }
    // Milliseconds since the running call started.
    qint64 elapsed() const { return running_ ? clock_.elapsed() : 0; }

    // Runs work and returns when it has ended, passing on its exception; a call stopped by cancel() throws
    // ECancelled instead. cancel may be null (the engine has no cancel). Re-entered from the local loop while
    // a call runs, throws EDatabaseError without running anything.
    void run(EngineCancel* cancel, const std::function<void()>& work);
    // Asks the running call to stop; no effect when none runs.
    void cancel();
    // Whether the last call was asked to stop, even if it ended well: an engine may end a statement it was
    // asked to stop only at the next call (MySQL hands its interruption over in place of the first row).
    bool cancelRequested() const { return cancelled_; }

signals:
    void started();
    void finished();

private:
    StatementRunner() = default;

    bool beside_ = false;
    bool running_ = false;
    bool cancelled_ = false;
    EngineCancel* cancel_ = nullptr;
    QElapsedTimer clock_;
};

} // namespace quelvar::data
