#include "platform/spreadsheet/xls/ByteSink.h"

#include "platform/core/HelperThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace quelvar::spreadsheet {

namespace {
// Buffers the writer may hold: one being written and two waiting keep it busy without holding up the
// encoding, for a megabyte in all.
constexpr std::size_t BuffersAside = 4;

QString writeFailed(const QIODevice& device) {
    return QStringLiteral("Não foi possível gravar o arquivo: %1").arg(device.errorString());
}
} // namespace

struct ByteSink::Writer {
    // A buffer of the sink's, or bytes to put back over earlier ones: then written at patchAt, and the
    // writing goes on at resumeAt (both device positions).
    struct Piece {
        std::unique_ptr<char[]> buffer;
        const char* data;
        std::size_t size;
        std::vector<char> patch;
        qint64 patchAt = -1, resumeAt = -1;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Piece> queue;                   // full buffers, in file order
    std::vector<std::unique_ptr<char[]>> free; // written, to be filled again
    std::size_t made = 1;                      // buffers made so far, the sink's own among them
    bool busy = false, stopping = false;
    std::optional<QString> failure; // the first write that failed; nothing is written after it
    std::thread thread;

    static std::optional<QString> put(QIODevice& device, const Piece& piece) {
        if (piece.patchAt < 0)
            return device.write(piece.data, qint64(piece.size)) == qint64(piece.size)
                       ? std::nullopt
                       : std::optional(writeFailed(device));
        const auto n = qint64(piece.patch.size());
        if (!device.seek(piece.patchAt) || device.write(piece.patch.data(), n) != n ||
            !device.seek(piece.resumeAt))
            return writeFailed(device);
        return std::nullopt;
    }

    void run(QIODevice& device) {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || !queue.empty(); });
            if (stopping) return;
            Piece piece = std::move(queue.front());
            queue.pop_front();
            busy = true;
            const bool write = !failure;
            lock.unlock();
            std::optional<QString> failed;
            if (write) failed = put(device, piece);
            lock.lock();
            if (failed) failure = std::move(failed);
            if (piece.buffer) free.push_back(std::move(piece.buffer));
            busy = false;
            changed.notify_all();
        }
    }
};

ByteSink::ByteSink(QIODevice* device, Writes writes)
    : device_(device), origin_(device->pos()), buffer_(std::make_unique_for_overwrite<char[]>(Capacity)) {
    if (writes != Writes::Aside) return;
    auto writer = std::make_unique<Writer>();
    try {
        writer->thread = core::helperThread([w = writer.get(), device] { w->run(*device); });
        writer_ = std::move(writer);
    } catch (const std::system_error&) {
        // No thread to be had: every buffer is written in place.
    }
}

ByteSink::~ByteSink() {
    if (!writer_) return;
    {
        std::lock_guard lock(writer_->mutex);
        writer_->stopping = true;
    }
    writer_->changed.notify_all();
    writer_->thread.join();
}

void ByteSink::zeros(std::size_t n) {
    static const char zero[512] = {};
    while (n > 0) {
        const std::size_t k = std::min(n, sizeof zero);
        bytes(zero, k);
        n -= k;
    }
}

void ByteSink::writeDirect(const void* data, std::size_t n) {
    settle();
    if (device_->write(static_cast<const char*>(data), qint64(n)) != qint64(n))
        throw WriteError(writeFailed(*device_));
}

void ByteSink::handOn() {
    if (used_ == 0) return;
    const std::size_t n = used_;
    used_ = 0;
    if (!writer_) return writeDirect(buffer_.get(), n);
    Writer& w = *writer_;
    std::unique_lock lock(w.mutex);
    if (w.failure) throw WriteError(*w.failure);
    const char* data = buffer_.get();
    w.queue.push_back({std::move(buffer_), data, n, {}, -1, -1});
    w.changed.notify_all();
    if (w.free.empty() && w.made < BuffersAside) {
        ++w.made;
        lock.unlock();
        buffer_ = std::make_unique_for_overwrite<char[]>(Capacity);
        return;
    }
    w.changed.wait(lock, [&] { return !w.free.empty(); });
    buffer_ = std::move(w.free.back());
    w.free.pop_back();
}

void ByteSink::settle() {
    if (!writer_) return;
    Writer& w = *writer_;
    std::unique_lock lock(w.mutex);
    w.changed.wait(lock, [&] { return w.queue.empty() && !w.busy; });
    if (w.failure) throw WriteError(*w.failure);
}

void ByteSink::flush() {
    handOn();
    settle();
}

void ByteSink::seekTo(std::uint64_t at) {
    if (!device_->seek(qint64(origin_ + at))) throw WriteError(writeFailed(*device_));
}

void ByteSink::patch(std::uint64_t at, const void* data, std::size_t n) {
    const std::uint64_t buffered = position_ - used_;
    if (at >= buffered) {
        std::memcpy(buffer_.get() + (at - buffered), data, n);
        return;
    }
    if (at + n > buffered) {
        // The part still in the buffer is changed there, or the buffer would write it over the patch.
        const std::size_t before = std::size_t(buffered - at);
        std::memcpy(buffer_.get(), static_cast<const char*>(data) + before, n - before);
        n = before;
    }
    if (!writer_) {
        flush();
        seekTo(at);
        writeDirect(data, n);
        seekTo(position_);
        return;
    }
    // Aside, the writer puts it back in its turn: waiting for it here would stall the encoding at every
    // sheet's patched counts.
    Writer& w = *writer_;
    Writer::Piece piece{nullptr, nullptr, 0, {}, qint64(origin_ + at), qint64(origin_ + buffered)};
    const auto* bytes = static_cast<const char*>(data);
    piece.patch.assign(bytes, bytes + n);
    std::unique_lock lock(w.mutex);
    if (w.failure) throw WriteError(*w.failure);
    w.queue.push_back(std::move(piece));
    w.changed.notify_all();
}

} // namespace quelvar::spreadsheet
