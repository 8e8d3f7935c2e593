#pragma once

#include <cstddef>

// Blocks of a huge page that closed row stores gave back, kept a few seconds
// for the next store before they go back to the system, as an allocator keeps
// memory it was just given (jemalloc's decay). A search made again, or the
// next list opened, fills pages already mapped in: fresh memory is mapped in
// and cleared by the kernel, and on a virtual machine whose host takes back
// what a guest frees it costs several times as much as storing the rows.
// Thread-safe: stores are filled on worker threads too.
namespace keptmemory {

// The size of every kept block: a huge page, aligned to one.
constexpr std::size_t BlockBytes = std::size_t(2) * 1024 * 1024;
// At most this much is kept; more is given back at once.
constexpr std::size_t MostKeptBytes = std::size_t(64) * 1024 * 1024;
// Everything kept goes back once nothing was kept or taken for this long.
constexpr int KeepForMs = 5000;

// A kept block of BlockBytes (its old contents still in it), or nullptr.
char *take();
// Keeps a block of BlockBytes that mmap() gave; false when enough is kept
// already (the caller gives it back itself).
bool keep(char *block);
// What is kept now.
std::size_t keptBytes();
// Gives everything kept back to the system now.
void giveBackAll();

} // namespace keptmemory
