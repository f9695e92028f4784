#pragma once

// How the process's memory is kept.
namespace host {

// Large blocks (1 MB and more: decoded sounds and pictures) are mapped on
// their own and go back to the system as soon as they are freed, as the
// device's allocator gives them back. Without this the C library raises its
// mapping threshold after the first large block is freed, so the next
// race's decoded music and pictures come from the heap and stay resident
// after the race, and every race after the first grows the process by their
// size. The game calls it at start; a benchmark that launches the game
// itself calls it too. No effect where another allocator is in place (the
// sanitizers').
void returnLargeBlocksWhenFreed();

}  // namespace host
