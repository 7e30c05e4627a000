#pragma once

// How the process's heap treats large blocks (pictures, decode and network
// buffers), for the program's and the tools' start.
namespace LargeBlocks {

/// Blocks of a megabyte and more go back to the system when freed, on every
/// thread. The C library otherwise keeps blocks up to 32 MB in the freeing
/// thread's own pool once a larger one was freed: after a few 24 MP photos
/// were cut out and composited, hundreds of megabytes stayed resident,
/// spread over the worker threads' pools. Call once, first thing in main.
void returnToTheSystem();

} // namespace LargeBlocks
