#pragma once

// The pieces of speed machinery, each one switchable so that a bench can weigh it against its absence.
namespace core {

struct Machinery {
    // Spare blocks are faulted in on a helper thread while the current block fills.
    bool pageWarmer = true;
    // A growing structure keeps its next block ready, from its second block on.
    bool spareBlocks = true;
    // A big workbook's texts, written in filling order, are numbered on a helper thread.
    bool numberingThread = true;
};

// Read once, at first use, from QUELVAR_MACHINERY: unset means every piece on, otherwise the pieces on,
// separated by commas ("warmer,spares,numbering"; "none" for none).
const Machinery& machinery();
// For benches and tests: takes effect for the structures made from then on.
void setMachinery(const Machinery& pieces);

} // namespace core
