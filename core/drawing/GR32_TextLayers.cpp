#include "core/drawing/GR32_TextLayers.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/drawing/GlyphOutlines.h"
#include "core/drawing/OutlineRaster.h"
#include "core/model/vx_SlideShow.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

const std::array<TColor32, 5 * GradientPresetCount> GradientPresets = {
    0xFFFF0000, 0xFFFFFF00, 0xFF00FF00, 0xFF00FFFF, 0xFF0000FF,  // 0
    0xFFD1E2EE, 0xFF7792BA, 0xFFFCFDFD, 0xFF833532, 0xFFEBD9D3,  // 1
    0xFFC8C8C8, 0xFF5F5F5F, 0xFFF7F7F7, 0xFF333333, 0xFFE4E4E4,  // 2
    0xFF8F26A4, 0xFF7F77F8, 0xFF77AF67, 0xFFA007D3, 0xFF1352F3,  // 3
    0xFF1646C2, 0xFF31FC23, 0xFF28FAAB, 0xFF40ED88, 0xFF0CAF99,  // 4
    0xFF2A253A, 0xFF8B540D, 0xFFC08444, 0xFF6D1624, 0xFF2A253A,  // 5
    0xFF8C87AD, 0xFFDEC6EB, 0xFF6A003E, 0xFFDEC6EB, 0xFF8C87AD,  // 6
    0xFF5B711D, 0xFFEFE22D, 0xFFE463D5, 0xFFEFE22D, 0xFF5B711D,  // 7
    0xFF90CB6B, 0xFF4F948F, 0xFF7EE2A4, 0xFF4F948F, 0xFF90CB6B,  // 8
    0xFF6A42DE, 0xFF1A91F7, 0xFF2147B5, 0xFF1A91F7, 0xFF6A42DE,  // 9
    0xFFE8F1D0, 0xFFC39E86, 0xFF5D6CB1, 0xFFC39E86, 0xFFE8F1D0,  // 10
};

TstrLayer::TstrLayer() {
  Resampler = TResamplerKind::Linear;
  DrawMode = TDrawMode::Blend;
  Texture.SetSize(1, 1);
  Texture.Clear(0xFF000000u);
  std::copy_n(GradientPresets.begin(), 5, GradientColors.begin());
}

TstrLayer::TstrLayer(const TstrLayer& o) : TBitmapLayer() {
  Location = o.Location;
  Tag = o.Tag;
  Visible = o.Visible;
  Bitmap = o.Bitmap;
  Resampler = o.Resampler;
  DrawMode = o.DrawMode;
  Text = o.Text;
  SourceText = o.SourceText;
  Alignment = o.Alignment;
  FontName = o.FontName;
  FontSize = o.FontSize;
  FontStyle = o.FontStyle;
  TextHeight = o.TextHeight;
  TextWidth = o.TextWidth;
  Angle = o.Angle;
  SkewX = o.SkewX;
  SkewY = o.SkewY;
  FillMode = o.FillMode;
  TextColor = o.TextColor;
  GradientIndex = o.GradientIndex;
  GradientColors = o.GradientColors;
  Texture = o.Texture;
  TextureFileName = o.TextureFileName;
  Outline = o.Outline;
  OutlineWidth = o.OutlineWidth;
  OutlineColor = o.OutlineColor;
  Shadow = o.Shadow;
  ShadowAngle = o.ShadowAngle;
  ShadowDistance = o.ShadowDistance;
  Part = o.Part;
}

namespace {

constexpr double kPi = 3.1415926535897932385;

}  // namespace

void TstrLayer::RenderText() {
  Render(nullptr);
}

void TstrLayer::RenderText(const std::function<TRect(int, int)>& window) {
  Render(&window);
}

void TstrLayer::Render(const std::function<TRect(int, int)>* window) {
  FontSize = std::clamp(FontSize, 1, MaxCaptionFontSize);
  GradientIndex = std::clamp(GradientIndex, -1, GradientPresetCount - 1);
  if (Text.empty()) Text.push_back(' ');  // push_back: assigning a literal trips a false g++ 12 -Wrestrict
  const double fs = FontSize;

  const TLineAlign align =
      Alignment == 1 ? TLineAlign::Right : (Alignment == 2 ? TLineAlign::Center : TLineAlign::Left);
  TTextOutline text = BuildTextOutline(Text, FontName, fs, FontStyle, align);
  if (!text.Ok) text.Logical = QRectF(0, -0.9 * fs, 0.5 * fs, 1.15 * fs);  // no face at all: an empty box

  // Skew first, then the rotation (counter-clockwise on screen), both about the origin.
  const QTransform skew(1, -double(SkewY), -double(SkewX), 1, 0, 0);
  const double rad = double(Angle) * kPi / 180.0;
  const QTransform rot(std::cos(rad), -std::sin(rad), std::sin(rad), std::cos(rad), 0, 0);
  const QTransform m = skew * rot;
  const QPainterPath path = m.map(text.Path);
  const QRectF box = path.boundingRect().united(m.map(QPolygonF(text.Logical)).boundingRect());

  double w = box.width(), h = box.height(), x0 = -box.left(), y0 = -box.top();
  const double pw = std::max(1.0, fs * double(OutlineWidth) / 100.0);
  const double sa = double(ShadowAngle) * kPi / 180.0;
  const double dx = std::cos(sa) * double(ShadowDistance) * fs / 100.0;
  const double dy = std::sin(sa) * double(ShadowDistance) * fs / 100.0;
  if (Outline) {
    x0 += pw / 2;
    y0 += pw / 2;
    w += pw + 0.5;
    h += pw + 0.5;
  } else {
    w += 0.5;
    h += 0.5;
  }
  if (Shadow) {
    if (dx > 0) {
      w += dx;
    } else {
      x0 -= dx;
      w = Round(w - dx);
    }
    if (dy > 0) {
      h += dy;
    } else {
      y0 -= dy;
      h = Round(h - dy);
    }
  }
  const int tw = Round(w), th = Round(h);  // throws on sizes beyond 32 bits (or NaN)
  const auto beyond = [](std::int64_t pw, std::int64_t ph) {
    return pw * ph > MaxCaptionPixels || pw > MaxCaptionSide || ph > MaxCaptionSide;
  };
  TRect part{0, 0, tw, th};
  if (beyond(tw, th)) {
    if (!window) throw ERangeError("caption too large");
    const TRect want = (*window)(tw, th);
    part = {std::clamp(want.Left, 0, tw), std::clamp(want.Top, 0, th), std::clamp(want.Right, 0, tw),
            std::clamp(want.Bottom, 0, th)};
    part.Right = std::max(part.Right, part.Left);
    part.Bottom = std::max(part.Bottom, part.Top);
    if (beyond(part.Width(), part.Height())) throw ERangeError("caption too large");
    // The part is drawn as the whole caption would be, moved by whole pixels.
    x0 -= part.Left;
    y0 -= part.Top;
  }
  TextHeight = th;
  TextWidth = tw;
  Part = part;
  Bitmap.SetSize(part.Width(), part.Height());
  const TColor32 clearColor = Shadow ? 0u : (Outline ? OutlineColor : TextColor);
  if (Bitmap.Empty()) return;

  Bitmap.Clear(clearColor & 0x00FFFFFFu);

  // Glyph by glyph: one outline spanning the whole text costs the rasteriser a pass over
  // every glyph for each band of rows.
  std::vector<QPainterPath> shapes;
  shapes.reserve(text.Shapes.size());
  for (const QPainterPath& shape : text.Shapes) shapes.push_back(m.map(shape));
  const auto fill = [&](double ox, double oy, const TOutlinePaint& paint) {
    for (const QPainterPath& shape : shapes) FillOutline(Bitmap, shape.translated(ox, oy), paint);
  };
  const auto stroke = [&](double ox, double oy, double width, const TOutlinePaint& paint) {
    for (const QPainterPath& shape : shapes) StrokeOutline(Bitmap, shape.translated(ox, oy), width, paint);
  };

  if (Shadow) {
    const TOutlinePaint black = TOutlinePaint::Solid(0xFF000000u);
    fill(x0 + dx, y0 + dy, black);
    if (Outline) stroke(x0 + dx, y0 + dy, pw, black);
  }

  const double linePen = fs * double(OutlineWidth) / 100.0;  // not raised to 1 for these fills
  switch (FillMode) {
    case 0:
      if (Outline) {
        fill(x0, y0, TOutlinePaint::Solid(TextColor));
        stroke(x0, y0, pw, TOutlinePaint::Solid(OutlineColor));
      } else {
        fill(x0, y0, TOutlinePaint::Solid(TextColor | 0xFF000000u));
      }
      break;
    case 1: {
      if (GradientIndex != -1)
        std::copy_n(GradientPresets.begin() + 5 * GradientIndex, 5, GradientColors.begin());
      const QRectF b = path.translated(x0, y0).boundingRect();
      if (!b.isEmpty()) {
        const double span = (b.width() + b.height()) / 2;
        fill(x0, y0,
             LinearGradientPaint(b.left(), b.top(), b.left() + span, b.top() + span, GradientColors.data(),
                                 5));
        if (AlphaComponent(OutlineColor) != 0) stroke(x0, y0, 1.0, TOutlinePaint::Solid(OutlineColor));
      }
      if (Outline && linePen > 0) stroke(x0, y0, linePen, TOutlinePaint::Solid(OutlineColor));
      break;
    }
    case 2: {
      TOutlinePaint tex;
      tex.kind = TOutlinePaint::Kind::Texture;
      tex.texture = &Texture;
      tex.tx = Part.Left;
      tex.ty = Part.Top;
      if (Texture.Empty()) tex = TOutlinePaint::Solid(0xFF000000u);
      fill(x0, y0, tex);
      if (Outline && linePen > 0) stroke(x0, y0, linePen, TOutlinePaint::Solid(OutlineColor));
      break;
    }
    default:
      break;  // shadow only
  }
}

void TstrLayer::ScaleFont(double newHeight) {
  if (Bitmap.Height() <= 0 || !std::isfinite(newHeight)) return;
  const float r = float(Round(newHeight)) / float(Bitmap.Height());
  FontSize = std::clamp(Round(double(float(FontSize) * r)), 1, MaxCaptionFontSize);
}

TFloatRect WholeCaptionRect(const TstrLayer& layer) {
  const TFloatRect& at = layer.Location;
  const TRect& part = layer.Part;
  const double sx = part.Width() > 0 ? at.Width() / part.Width() : 1.0;
  const double sy = part.Height() > 0 ? at.Height() / part.Height() : 1.0;
  const double left = at.Left - part.Left * sx, top = at.Top - part.Top * sy;
  return {left, top, left + layer.TextWidth * sx, top + layer.TextHeight * sy};
}

void RenderCaptionAt(TstrLayer& layer, int canvasWidth, int canvasHeight,
                     const std::function<TFloatPoint(int, int)>& place) {
  constexpr double kBorder = 2;
  const auto where = [&](int width, int height) {
    TFloatPoint p = place(width, height);
    if (!std::isfinite(p.X)) p.X = 0;
    if (!std::isfinite(p.Y)) p.Y = 0;
    return p;
  };
  const auto edge = [](double v) {
    return int(
        std::clamp(v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
  };
  layer.RenderText([&](int width, int height) {
    const TFloatPoint p = where(width, height);
    return TRect{edge(std::floor(-p.X - kBorder)), edge(std::floor(-p.Y - kBorder)),
                 edge(std::ceil(canvasWidth - p.X + kBorder)), edge(std::ceil(canvasHeight - p.Y + kBorder))};
  });
  const TFloatPoint p = where(layer.TextWidth, layer.TextHeight);
  const TRect& part = layer.Part;
  layer.Location = {p.X + part.Left, p.Y + part.Top, p.X + part.Right, p.Y + part.Bottom};
}

TCaptionLayerValues CaptionLayerValues(const TstrLayer& layer) {
  TCaptionLayerValues v;
  v.Left = layer.Location.Left;
  v.Top = layer.Location.Top;
  v.Right = layer.Location.Right;
  if (layer.Partial()) {  // the bitmap is a part of the caption: where the whole of it lies
    v.Left -= layer.Part.Left;
    v.Top -= layer.Part.Top;
    v.Right = v.Left + layer.TextWidth;
  }
  v.Tag = layer.Tag;
  v.FontSize = layer.FontSize;
  v.SourceText = layer.SourceText;
  v.FontName = layer.FontName;
  v.FontStyle = layer.FontStyle;
  v.Alignment = layer.Alignment;
  v.Outline = layer.Outline;
  v.OutlineWidth = layer.OutlineWidth;
  v.OutlineColor = layer.OutlineColor;
  v.GradientIndex = layer.GradientIndex;
  v.FillMode = layer.FillMode;
  v.TextColor = layer.TextColor;
  v.GradientColors.assign(layer.GradientColors.begin(), layer.GradientColors.end());
  v.TextureFileName = layer.TextureFileName;
  v.Shadow = layer.Shadow;
  v.Angle = layer.Angle;
  return v;
}

}  // namespace lumetra
