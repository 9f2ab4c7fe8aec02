// Pixel loops that mix two pictures by a level (cross-fade) and tint a picture toward a colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pixels/Bitmap32.h"
#include "platform/pixels/Colors.h"

namespace lumetra {

// Cross-fade of Count pixels, every byte (alpha too): Dst = S + floor((T - S) * Level / 256),
// Level 0 (S) to 256 (T). With SkipEqual, pixels equal in S and T keep Dst's previous content.
void BlendRow(TColor32* Dst, const TColor32* Target, const TColor32* Source, std::size_t Count, int Level,
              bool SkipEqual = false);
// The plain per-byte loop the fast row is checked against.
void BlendRowReference(TColor32* Dst, const TColor32* Target, const TColor32* Source, std::size_t Count,
                       int Level, bool SkipEqual = false);

// Dst := the mix of Source and Target at Level (the alpha-blend transition passes its frame
// number, 1 to 254). All three bitmaps have the same size; a size mismatch does nothing.
// Options is the percentage of pixels equal in both pictures; above 9 those pixels are not
// written (Dst keeps them), which spares the stores where the caller knows they are the same.
void BlendBitmaps(TBitmap32& Dst, const TBitmap32& Target, const TBitmap32& Source, int Options, int Level);

// Tints Rect of Bitmap toward Color: each of B, G, R becomes T[v] with
// T[i] = ((Level + 1) * (i + 1) + (C + 1) * (255 - Level)) div 256 - 1 for the colour's channel C;
// alpha is kept. Level 255 leaves the picture almost unchanged, 0 gives almost the pure colour.
void FadeToColor(TBitmap32& Bitmap, int Level, const TRect& Rect, TColor Color);

}  // namespace lumetra
