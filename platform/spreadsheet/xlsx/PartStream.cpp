#include "platform/spreadsheet/xlsx/PartStream.h"

#include "platform/spreadsheet/model/WriteError.h"

#include <zlib.h>

#include <algorithm>

namespace quelvar::spreadsheet {

namespace {
// Chunks out at once: deep enough that a worker the system put aside for a moment holds up neither the
// others nor the writer. With three in flight both cores sat idle a sixth of the save; sixteen, with their
// output, take about four megabytes. Not more with more workers: eight per worker on eight took 20 MiB more
// per part being written, and the walk, not the deflate, sets the pace there.
std::size_t maxPending(const ParallelDeflate& d) {
    return std::max<std::size_t>(16, 2 * std::size_t(d.threads()));
}
constexpr std::size_t SplicePiece = 1 << 20;
} // namespace

PartStream::PartStream(ParallelDeflate& deflate, ZipWriter& zip, const std::string& name, bool mayExceed4G)
    : deflate_(deflate), zip_(&zip), chunk_(deflate.newChunk(ChunkCapacity)) {
    zip_->beginEntry(name, mayExceed4G);
}

PartStream::PartStream(ParallelDeflate& deflate, ScratchFile& file)
    : deflate_(deflate), file_(&file), chunk_(deflate.newChunk(ChunkCapacity)) {}

PartStream::~PartStream() {
    // The workers may still read chunks given to them; after a failure they are waited for, not written.
    for (auto& c : pending_)
        deflate_.wait(c.get());
}

void PartStream::makeRoom(std::size_t n) {
    if (chunk_->inSize > 0) handOn(false);
    if (chunk_->inCapacity < n) {
        chunk_->in = std::make_unique_for_overwrite<char[]>(n);
        chunk_->inCapacity = n;
    }
}

void PartStream::handOn(bool last) {
    std::unique_ptr<ParallelDeflate::Chunk> next = deflate_.newChunk(ChunkCapacity);
    chunk_->last = last;
    chunk_->before = before_;
    before_ = chunk_->inSize > 0 ? static_cast<unsigned char>(chunk_->in[chunk_->inSize - 1]) : before_;
    deflate_.submit(chunk_.get());
    pending_.push_back(std::move(chunk_));
    chunk_ = std::move(next);
    while (pending_.size() > maxPending(deflate_) || (last && !pending_.empty()))
        writeFront();
}

void PartStream::writeFront() {
    std::unique_ptr<ParallelDeflate::Chunk> c = std::move(pending_.front());
    pending_.pop_front();
    if (!deflate_.wait(c.get()))
        throw WriteError(QStringLiteral("Não foi possível compactar a pasta de trabalho"));
    if (zip_)
        zip_->data(c->out.get(), c->outSize);
    else
        file_->append(c->out.get(), c->outSize);
    run_.compressed += c->outSize;
    run_.uncompressed += c->inSize;
    run_.crc = std::uint32_t(crc32_combine(run_.crc, c->crc, z_off_t(c->inSize)));
    deflate_.recycle(std::move(c));
}

void PartStream::settle() {
    while (!pending_.empty())
        writeFront();
}

void PartStream::splice(const Spliced& rows) {
    cut();
    settle();
    auto piece = std::make_unique_for_overwrite<unsigned char[]>(SplicePiece);
    for (std::uint64_t done = 0; done < rows.run.compressed;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(SplicePiece, rows.run.compressed - done));
        rows.file->read(rows.offset + done, piece.get(), n);
        zip_->data(piece.get(), n);
        done += n;
    }
    run_.crc = std::uint32_t(crc32_combine(run_.crc, rows.run.crc, z_off_t(rows.run.uncompressed)));
    run_.compressed += rows.run.compressed;
    run_.uncompressed += rows.run.uncompressed;
    std::copy(rows.unsent.begin(), rows.unsent.end(), room(rows.unsent.size()));
    chunk_->inSize = rows.unsent.size();
    before_ = rows.before;
}

void PartStream::finish() {
    handOn(true);
    zip_->endEntry(run_.crc, run_.compressed, run_.uncompressed);
}

} // namespace quelvar::spreadsheet
