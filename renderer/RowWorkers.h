// A process-wide set of worker threads that share the rows of a picture: the
// caller hands over a number of pieces and a function, works on pieces itself
// and returns when every piece is done. Calls from several threads (several
// render handles) run side by side; each waits only for its own pieces.
#pragma once

#include <cstddef>
#include <functional>

namespace glimra {

// Runs fn(i) for every i in [0, pieces) on the workers and the calling thread;
// returns when all are done. fn must not call RunPieces itself.
void RunPieces(size_t pieces, const std::function<void(size_t)> &fn);

// Number of threads that work on pieces (workers plus the caller).
size_t PieceThreads();

}  // namespace glimra
