// Stand-in until picture decoding lands: nothing is decoded or cached yet.

#include "archive/LZW.h"

int LZW::LoadPicture(int32_t, int32_t, int32_t) { return 0; }
