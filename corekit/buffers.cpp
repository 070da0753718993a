/*
 * Routes compression and expansion through one adapter, Run, which checks the pointers and
 * converts lengths between ULONG and zlib's own type. No state is kept between calls.
 */
#include "corekit/buffers.h"

#include <zlib.h>

namespace {

using ZlibCall = int (*)(Bytef*, uLongf*, const Bytef*, uLong);

int Run(ZlibCall call, BYTE* dest, ULONG* destLength, const BYTE* source, ULONG sourceLength) {
    if (!dest || !destLength || (!source && sourceLength > 0)) return Z_STREAM_ERROR;
    static const Bytef kEmpty = 0;
    // zlib counts in unsigned long, which is wider than ULONG here.
    uLongf length = *destLength;
    // A null source is accepted with length 0; zlib then gets a valid pointer with nothing to
    // read.
    const int rc = call(dest, &length, source ? source : &kEmpty, sourceLength);
    *destLength = static_cast<ULONG>(length);
    return rc;
}

}  // namespace

int WINAPI TCompress(BYTE* dest, ULONG* destLength, const BYTE* source, ULONG sourceLength) {
    return Run(compress, dest, destLength, source, sourceLength);
}

int WINAPI TUncompress(BYTE* dest, ULONG* destLength, const BYTE* source, ULONG sourceLength) {
    return Run(uncompress, dest, destLength, source, sourceLength);
}
