#pragma once

#include <cstddef>

// Faults memory in on a helper thread ahead of its first use. On virtual machines the first touch of fresh
// memory is slow, and a big export fills its blocks on one core while the other one idles.
namespace pagewarmer {

// Queues the range; its pages are made present, and zero, in the background.
void warm(void* data, std::size_t bytes);
// Drops the range from the queue, waiting while it is being warmed: call before unmapping it.
void forget(void* data);

} // namespace pagewarmer
