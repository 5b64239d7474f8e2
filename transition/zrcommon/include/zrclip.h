// The clipping of a rectangle moved from one bitmap to another, shared by the
// blits of both bitmap libraries.
#pragma once

#include "zrcommon.h"

namespace zrcommon {

// Clips one axis of a transfer to a picture `size` long: the start on this
// side, the start on the other side and the length; false when nothing of it
// lies inside.
inline bool ClipAxis(int &self, int &other, int &length, int size)
{
    if (self >= size || self + length < 1)
        return false;
    if (self < 0) {
        length += self;
        other -= self;
        self = 0;
    }
    if (self + length > size)
        length = size - self;
    return true;
}

// The part of a w x h transfer from src at (sx, sy) to dst at (dx, dy) that
// lies in both: clipped to the source, then to the destination; false when
// none does.
inline bool ClipTransfer(const MyBmp *dst, int &dx, int &dy, int &w, int &h, const MyBmp *src, int &sx, int &sy)
{
    return ClipAxis(sx, dx, w, src->width) && ClipAxis(sy, dy, h, src->height) && ClipAxis(dx, sx, w, dst->width) &&
           ClipAxis(dy, sy, h, dst->height);
}

// The lines a field transfer of h lines moves, every other one: it starts on
// a line of the field's parity, both starts moving down one when dy is not.
inline int FieldLines(int &dy, int &sy, int h, int parity)
{
    if ((dy & 1) != parity) {
        ++dy;
        ++sy;
        --h;
    }
    return (h + 1) / 2;
}

} // namespace zrcommon
