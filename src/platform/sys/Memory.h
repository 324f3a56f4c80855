#pragma once
// How the program's memory is handed out by the C library.

namespace plat::sys {

// Blocks of a quarter of a megabyte and more (pictures, textures, decoded
// sounds, read buffers) get pages of their own from the system and give
// them back when they are freed, so that what a screen took is returned
// when it is left instead of staying in the heap among smaller blocks.
void GiveLargeBlocksBack();

// Returns to the system the whole pages that freed blocks leave in the
// heap: after a screen that held much is left.
void GiveFreedMemoryBack();

} // namespace plat::sys
