// The engine's accounted allocator and its fatal exit.
//
// Every block the engine allocates comes from memAllocZero / memRealloc and goes
// back through memFree, so the status record can report memory in use and its
// peak. Blocks of a megabyte and more are mapped pages of their own: zeroed
// without being touched (a large array costs memory only as it is filled,
// and huge pages where the system allows it) and grown without copying. A failed allocation does not return: it leaves
// the running job (or the exported call) through the fatal exit, a FatalExit exception caught by the job driver or by
// the exported function's guard.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaly {

// Kinds of fatal exit: 1 out of memory; 0 a stop request; others a system fault.
enum FatalKind { kFatalStop = 0, kFatalNoMemory = 1, kFatalSystem = 2 };

// The engine's own non-local exit. Thrown at the failure; the job driver catches it.
struct FatalExit {
  int kind;
};

void* memAllocZero(std::size_t size);
// The same without clearing a block taken from the heap (a mapped block still
// comes zeroed): for an array the caller fills whole at once.
void* memAllocUncleared(std::size_t size);
// Keeps the block's bytes up to the smaller size; a grown part comes zeroed.
void* memRealloc(void* block, std::size_t size);
void memFree(void* block);
// The bytes a block can hold without memRealloc (at least the size it was asked for; 0 for
// null): an array that grows in place while it fits.
std::size_t memCapacity(const void* block);

// Allocates an array of n elements of T, zeroed (n may be 0: a valid empty block).
template <class T>
T* memAllocArray(std::size_t n) {
  return static_cast<T*>(memAllocZero(n * sizeof(T)));
}
template <class T>
T* memAllocArrayUncleared(std::size_t n) {
  return static_cast<T*>(memAllocUncleared(n * sizeof(T)));
}
template <class T>
T* memReallocArray(T* block, std::size_t n) {
  return static_cast<T*>(memRealloc(block, n * sizeof(T)));
}

// The database arenas: the many small blocks of a drawing carved one after
// another from large accounted chunks, all given back at once by releaseArenas
// when the whole database is freed (each arena keeps one small chunk for the
// next drawing). One malloc per block would cost more than
// reading the file. Texts, group arrays and built components have arenas of
// their own: texts and components live as long as the database, while the
// component builder replaces most group arrays, and a chunk goes back as soon
// as none of its blocks is in use. Arena blocks come zeroed.
// An arena block may be passed to memFree and to memRealloc (which moves it to
// a block of its own), so callers need not know where a block came from. Each
// arena is used, like the database, by one thread at a time. releaseArenas
// also gives the heap's free memory back to the system.
enum ArenaKind { kTextArena = 0, kGroupArena = 1, kComponentArena = 2 };
void* arenaAlloc(ArenaKind arena, std::size_t size, std::size_t align);
template <class T>
T* arenaAllocArray(ArenaKind arena, std::size_t n) {
  return static_cast<T*>(arenaAlloc(arena, n * sizeof(T), alignof(T)));
}
void releaseArenas();
// Gives back an arena's newest chunk when it holds no block in use: the
// arena's other chunks go back as their last block is freed, but the newest
// stays for the blocks to come. For the end of a phase that leaves an arena
// empty for a long while (the group arena once components are built).
void trimArena(ArenaKind arena);
// The bytes of an arena's blocks in use and of its chunks.
void arenaStats(ArenaKind arena, std::size_t& live, std::size_t& total);

// Gives the whole pages within [from, to) of a block of a megabyte or more back
// to the system; they no longer count as in use and must not be used again.
// False (and nothing done) when the range is not within such a block.
bool memReleasePages(void* from, void* to);
// Faults in the whole pages of a block the caller is about to fill, all in one
// system call rather than a fault each.
void memPopulate(void* block, std::size_t bytes);

std::uint32_t memoryInUse();
std::uint32_t memoryPeak();
// Starts the peak again from the memory in use now (a benchmark measuring jobs one after another).
void restartMemoryPeak();

// Logs the failure ("！ 必要なメモリーを確保できませんでした。" for kind 1, "！ システム異常。"
// otherwise) and throws FatalExit.
[[noreturn]] void fatalError(int kind);

// Leaves the running job through the fatal exit when a stop was requested.
void checkStopRequest();

}  // namespace tessaly
