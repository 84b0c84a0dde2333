#pragma once
// Per-thread end-of-life callbacks, for caches kept per thread.

namespace Halvex {

using ThreadExitCallback = void (*)();

// Arranges for `callback` to run on the calling thread when the thread ends (not for
// the thread that ends the process by leaving main). Registering the same callback
// again on the same thread is harmless; registering it while it runs arranges one
// more run after it, so state the thread touched late is cleaned up too. Returns
// false when the system could not arrange it.
bool threadAtExit(ThreadExitCallback callback);

}  // namespace Halvex
