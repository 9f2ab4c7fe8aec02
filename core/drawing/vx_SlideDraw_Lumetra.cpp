#include "core/drawing/vx_SlideDraw_Lumetra.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <filesystem>
#include <memory>

#include "core/drawing/GR32_TextLayers.h"
#include "core/drawing/GlyphOutlines.h"
#include "core/drawing/Gradient.h"
#include "core/drawing/OutlineRaster.h"
#include "core/files/FileNameText.h"
#include "core/files/vx_filesystem.h"
#include "core/lang/NamedTexts.h"
#include "core/themes/ThemeIni.h"
#include "core/themes/vx_themes.h"
#include "core/xml/TextEncoding.h"
#include "platform/pictures/PictureLoader.h"
#include "platform/pixels/Colors.h"
#include "platform/pixels/RegularFile.h"
#include "platform/pixels/Resample.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

namespace {

struct Box {
  double w, h, r;
};

// The box's rounded extents and the picture's aspect; false when either is degenerate.
bool Measure(const TFloatRect& rect, int pictureHeight, int pictureWidth, Box& b) {
  if (pictureWidth < 1 || pictureHeight < 1) return false;
  b.w = Round(rect.Right - rect.Left);
  b.h = Round(rect.Bottom - rect.Top);
  if (b.w < 1 || b.h < 1) return false;
  b.r = double(pictureWidth) / double(pictureHeight);
  return true;
}

TFloatRect SpanWidth(const TFloatRect& rect, const Box& b) {
  TFloatRect out;
  out.Left = rect.Left;
  out.Right = rect.Left + b.w;
  out.Top = rect.Top + (b.h - b.w / b.r) / 2;
  out.Bottom = out.Top + Round(b.w / b.r);
  return out;
}

TFloatRect SpanHeight(const TFloatRect& rect, const Box& b) {
  TFloatRect out;
  out.Top = rect.Top;
  out.Bottom = rect.Top + b.h;
  out.Left = rect.Left + (b.w - b.h * b.r) / 2;
  out.Right = out.Left + Round(b.h * b.r);
  return out;
}

}  // namespace

TFloatRect CalcFitRect(const TFloatRect& rect, int pictureHeight, int pictureWidth) {
  Box b;
  if (!Measure(rect, pictureHeight, pictureWidth, b)) return rect;
  return b.r > b.w / b.h ? SpanWidth(rect, b) : SpanHeight(rect, b);
}

TFloatRect CalcCoverRect(const TFloatRect& rect, int pictureHeight, int pictureWidth) {
  Box b;
  if (!Measure(rect, pictureHeight, pictureWidth, b)) return rect;
  return b.r >= b.w / b.h ? SpanHeight(rect, b) : SpanWidth(rect, b);
}

namespace {

constexpr double kMessageEm = 19;  // 14 points at 96 dots per inch, as the dialogs' fonts are sized
constexpr int kMessageMargin = 8;  // kept free left and right of the longest line

TTextOutline MessageOutline(const std::string& line) {
  return BuildTextOutline(line.empty() ? " " : line, "Arial", kMessageEm, 0);
}

std::string WithoutEndSpaces(const std::string& s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace

std::vector<std::string> BreakTextLine(const std::string& text, double width,
                                       const std::function<double(const std::string&)>& measure) {
  std::vector<std::string> out;
  const auto fits = [&](std::size_t from, std::size_t to) {
    return measure(WithoutEndSpaces(text.substr(from, to - from))) <= width;
  };
  std::size_t from = 0;
  while (from < text.size()) {
    // The ends of the characters after from; the longest run of them that fits (one at least),
    // found by doubling the run, then halving the step: a few measures of one line's length.
    // A byte that is not part of a UTF-8 character (a Latin-1 name) is shown as one character.
    std::vector<std::size_t> ends;
    for (std::size_t i = from; i < text.size();) {
      i += Utf8PrefixSize(std::string_view(text).substr(i), 1);
      ends.push_back(i);
    }
    std::size_t lo = 0, hi = ends.size();  // ends[lo] is taken; ends[hi] does not fit
    for (std::size_t step = 1; lo + 1 < hi;) {
      const std::size_t probe = std::min(lo + step, ends.size() - 1);
      if (!fits(from, ends[probe])) {
        hi = probe;
        break;
      }
      lo = probe;
      step *= 2;
    }
    if (lo + 1 == ends.size()) {
      out.push_back(text.substr(from));
      break;
    }
    while (hi - lo > 1) {
      const std::size_t mid = (lo + hi) / 2;
      (fits(from, ends[mid]) ? lo : hi) = mid;
    }
    std::size_t end = ends[lo];
    // Rather after a space: the line's last one, where a word stands before it.
    const std::size_t head = text.find_first_not_of(' ', from);
    if (end < text.size() && text[end] != ' ') {
      const std::size_t space = text.rfind(' ', end - 1);
      if (space != std::string::npos && space > head && head < end) end = space + 1;
    }
    while (end < text.size() && text[end] == ' ') ++end;
    out.push_back(text.substr(from, end - from));
    from = end;
  }
  return out;
}

std::vector<std::string> MessageBitmapLines(const std::string& line, int width) {
  // No path a file has is longer (the bitmap could not hold more); this bounds the work.
  const std::string text = line.substr(0, MaxMessageLineBytes);
  std::vector<std::string> lines = BreakTextLine(text, width - 2 * kMessageMargin, [](const std::string& s) {
    return MessageOutline(s).Logical.width();
  });
  if (lines.empty()) lines.emplace_back();
  return lines;
}

void DrawMessageBitmap(TBitmap32& bitmap, int width, int height, const std::vector<std::string>& lines) {
  std::vector<TTextOutline> shown;
  for (const std::string& line : lines)
    for (const std::string& part : MessageBitmapLines(line, width)) {
      const std::string drawn = WithoutEndSpaces(part);
      shown.push_back(MessageOutline(drawn.empty() ? part : drawn));
    }
  // The last line's top is the sum of all heights; its bottom one more height below, and a
  // margin below that, as beside the lines.
  double bottom = kMessageMargin;
  for (const TTextOutline& t : shown) bottom += Round(t.Logical.height());
  if (!shown.empty()) bottom += Round(shown.back().Logical.height());
  bitmap.SetSize(width, std::max(height, std::min(int(std::ceil(bottom)), MaxMessageBitmapHeight)));
  bitmap.Clear(0xFF000000u);
  if (bitmap.Empty()) return;
  const TOutlinePaint grey = TOutlinePaint::Solid(0xFF808080u);
  double top = 0;
  for (const TTextOutline& t : shown) {
    top += Round(t.Logical.height());
    if (top + Round(t.Logical.height()) > bitmap.Height()) break;  // beyond the longest path a file has
    const int x = (width - Round(t.Logical.width())) / 2;
    for (const QPainterPath& shape : t.Shapes)
      FillOutline(bitmap, shape.translated(x, top - t.Logical.top()), grey);
  }
}

// ---------------------------------------------------------------------------------------
// Backgrounds

namespace {

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name as the forms show it on one line (OneLineName), in the drawing's UTF-8: a byte that is
// not UTF-8 goes back to that byte, which the drawing shows as one character.
std::string OneLineNameText(const std::string& name) {
  return UnescapeStrayBytes(OneLineName(name).toStdString());
}

}  // namespace

TPhotoFault PhotoFault(const std::string& file) {
  const int err = RegularFileError(file);
  if (err == EACCES || err == EPERM) return TPhotoFault::Denied;
  // A folder or a FIFO in the photo's place is there, but is no picture.
  return err == 0 || FileExists(file) ? TPhotoFault::Damaged : TPhotoFault::Missing;
}

std::vector<std::string> MissingPhotoLines(const std::string& file, TPhotoFault fault) {
  // The folder and the name on their own lines each, as they are: a line feed in either would
  // break its line, a direction mark turn it around, a zero-width space or a byte-order mark vanish.
  std::vector<std::string> lines = {MSG_NOT_FOUND_IMAGE_1,
                                    " ",
                                    OneLineNameText(ParentFolderPath(file)),
                                    " ",
                                    OneLineNameText(FileNameOf(file)),
                                    " "};
  switch (fault) {
    case TPhotoFault::Damaged:
      lines.push_back(MSG_NOT_FOUND_IMAGE_2);
      break;
    case TPhotoFault::Denied:
      lines.push_back(MSG_NOT_FOUND_IMAGE_DENIED);
      break;
    case TPhotoFault::Missing:
      lines.push_back(MSG_NOT_FOUND_IMAGE_3);
      lines.push_back(MSG_NOT_FOUND_IMAGE_4);
      break;
  }
  return lines;
}

void DrawBackgroundToBitmap(const TBackgroundObject& background, TBitmap32& bitmap, int width, int height,
                            int drawnWidth, int drawnHeight) {
  // The unpainted bitmap, for the styles that keep it; the others replace it whole, so it is
  // made only where it stays (a full-canvas bitmap costs a pass over memory).
  auto unpainted = [&] { bitmap.SetSize(width - 1, height - 1); };
  switch (background.FillStyle) {
    case 0:
    case 1: {
      TGradient g;
      g.BeginUpdate();
      g.Width = g.Height = 300;
      g.SetColorBegin(background.FillColor1);
      g.SetColorEnd(background.FillStyle == 0 ? background.FillColor1 : background.FillColor2);
      g.SetStyle(GradientStyleFromInt(background.GradientStyle));
      g.EndUpdate();
      bitmap = g.Pattern();
      bitmap.SetAlpha(255);
      break;
    }
    case 2: {
      TBitmap32 picture;
      try {
        // A stretched picture need not be decoded beyond the size it is drawn at; the others
        // are drawn at their own size.
        if (background.PictureStyle == 0)
          picture = LoadPicture(background.PictureName, drawnWidth > 0 ? drawnWidth : width,
                                drawnHeight > 0 ? drawnHeight : height);
        else
          picture = LoadPicture(background.PictureName);
      } catch (const std::exception&) {
        return unpainted();
      }
      if (picture.Empty()) return unpainted();
      if (background.PictureStyle == 1) {
        bitmap.SetSize(width, height);
        bitmap.Clear(0xFF000000u);
        const int pw = picture.Width(), ph = picture.Height();
        for (int row = 0; row <= height / ph + 1; ++row)
          for (int col = 0; col <= width / pw + 1; ++col) bitmap.Draw(col * pw, row * ph, picture);
      } else {
        bitmap = std::move(picture);
      }
      break;
    }
    default:
      unpainted();
      break;
  }
}

TBitmap32 CreateBackgroundBitmap(int width, int height, const TBackgroundObject& background, bool& stretched,
                                 int drawnWidth, int drawnHeight) {
  TBitmap32 bitmap;
  DrawBackgroundToBitmap(background, bitmap, width, height, drawnWidth, drawnHeight);
  stretched = !(background.FillStyle == 2 && background.PictureStyle != 0);
  return bitmap;
}

TBitmap32 CreateSlideBackground(const TSlideShow* show, const TSlide* slide, int width, int height,
                                bool& stretched, int drawnWidth, int drawnHeight) {
  if (slide) {
    const int i = slide->IndexOfType(otBackground);
    if (const auto* b = i >= 0 ? dynamic_cast<const TBackgroundObject*>(slide->GetObject(i)) : nullptr)
      return CreateBackgroundBitmap(width, height, *b, stretched, drawnWidth, drawnHeight);
  }
  if (show)
    return CreateBackgroundBitmap(width, height, *show->NewBackgroundObject(), stretched, drawnWidth,
                                  drawnHeight);
  TBitmap32 unpainted(width, height);
  return unpainted;
}

namespace {

void PlaceBackground(TBitmapLayer& layer, const TSlideView& view, bool stretched) {
  const double cw = view.Layers.CanvasWidth(), ch = view.Layers.CanvasHeight();
  if (stretched) {
    layer.Location = {0, 0, cw, ch};
  } else {
    const double left = (cw - layer.Bitmap.Width()) / 2, top = (ch - layer.Bitmap.Height()) / 2;
    layer.Location = {left, top, left + layer.Bitmap.Width(), top + layer.Bitmap.Height()};
  }
}

}  // namespace

void DrawSlideBackground(TSlideView& view, const TSlideShow* show, const TSlide* slide,
                         const TBackgroundObject* background) {
  const int cw = view.Layers.CanvasWidth(), ch = view.Layers.CanvasHeight();
  // A slide and show without any background leave the flag unset: such a background is
  // the canvas itself, stretched over it.
  bool stretched = true;
  const bool output = !view.DecodeForCanvas && view.Width > 0 && view.Height > 0;
  const int dw = output ? view.Width : 0, dh = output ? view.Height : 0;
  if (!background) {
    auto layer = std::make_unique<TBitmapLayer>();
    layer->Bitmap = CreateSlideBackground(show, slide, cw, ch, stretched, dw, dh);
    layer->Tag = ltBackground;
    layer->Resampler = TResamplerKind::Draft;
    PlaceBackground(*layer, view, stretched);
    view.Layers.Add(std::move(layer));
    return;
  }
  TBitmapLayer* layer = view.Layers.Layer(0);
  if (!layer || layer->Tag != ltBackground) return;
  layer->Bitmap = CreateBackgroundBitmap(cw, ch, *background, stretched, dw, dh);
  layer->Resampler = TResamplerKind::Draft;
  PlaceBackground(*layer, view, stretched);
}

void PrepareSlideView(TSlideView& view, int height, const TSlideShow* show, const TSlide* slide) {
  if (!slide) return;
  view.Layers.Clear();
  if (height < 1) height = ProportionHeight(show ? show->ScreenProportion : 0);
  view.Layers.SetCanvasSize(DesignCanvasWidth, height);
  // The canvas itself stays empty: whatever no layer covers comes out black.
  view.Layers.CanvasBitmap().SetSize(0, 0);
  DrawSlideBackground(view, show, slide, nullptr);
}

// ---------------------------------------------------------------------------------------
// Pictures

void AddImageObjectLayer(TSlideView& view, const TSlideShow* show, const TSlide& slide,
                         TPictureFields* params, bool useViewSize, int index) {
  const auto* image = dynamic_cast<const TImageObject*>(slide.GetObject(index));
  if (!image || image->Type != otImage) return;
  const int cw = view.Layers.CanvasWidth(), ch = view.Layers.CanvasHeight();
  const int boxW = image->Width < 1 ? cw : image->Width;
  const int boxH = image->Height < 1 ? ch : image->Height;

  const bool border = show && show->ImageBorder;
  // Where a picture of pw x ph lands on the canvas.
  auto place = [&](int pw, int ph) {
    if (!image->UserPosition) {
      TFloatRect box{0, 0, double(cw), double(ch)};
      if (border && !image->Stretch) {
        const double b = show->ImageBorderWidth;
        box = {box.Left + b, box.Top + b, box.Right - b, box.Bottom - b};
      }
      if (show && (show->BorderWidth != 0 || show->BorderHeight != 0) && !image->Stretch) {
        box = {box.Left + show->BorderWidth, box.Top + show->BorderHeight, box.Right - show->BorderWidth,
               box.Bottom - show->BorderHeight};
      }
      return image->Stretch ? CalcCoverRect(box, ph, pw) : CalcFitRect(box, ph, pw);
    }
    // A position without a stored size takes the same replacement size as the box above.
    const TFloatRect box{double(image->Left), double(image->Top), double(image->Left) + boxW,
                         double(image->Top) + boxH};
    return CalcCoverRect(box, ph, pw);
  };

  auto layer = std::make_unique<TBitmapLayer>();
  const std::string& file = image->FileName;
  const bool exists = FileExists(file);
  bool loaded = false;
  if (exists) {
    // A photo is decoded at the smallest scale that covers the rectangle it is drawn into on
    // the output, never for the whole canvas: the rest would only be thrown away again.
    double sx = 1, sy = 1;
    if (!view.DecodeForCanvas && view.Width > 0 && view.Height > 0 && cw > 0 && ch > 0) {
      sx = double(view.Width) / cw;
      sy = double(view.Height) / ch;
    }
    if (useViewSize && slide.Enabled && show) {
      // The frame theme shrinks the whole slide into its opening.
      TFloatRect opening;
      if (GetThemeFrameRect(show->Theme, cw, ch, opening)) {
        const TFloatRect shrunk = CalcCoverRect(opening, ch, cw);
        sx *= std::clamp((shrunk.Right - shrunk.Left) / cw, 0.0, 1.0);
        sy *= std::clamp((shrunk.Bottom - shrunk.Top) / ch, 0.0, 1.0);
      }
    }
    const TPictureWish wish = [&](int dw, int dh, int& wantW, int& wantH) {
      try {
        const TFloatRect r = place(dw, dh);
        wantW = int(std::min(std::ceil((r.Right - r.Left) * sx - 1e-6), 65535.0));
        wantH = int(std::min(std::ceil((r.Bottom - r.Top) * sy - 1e-6), 65535.0));
      } catch (const ERangeError&) {
        wantW = wantH = 0;  // placed below, where the error leaves the picture out
      }
    };
    try {
      TPictureInfo info;
      layer->Bitmap = LoadPictureFor(file, wish, &info);
      loaded = !layer->Bitmap.Empty();
      if (loaded && params) {
        *params = TPictureFields{};
        params->Width = info.DisplayWidth();
        params->Height = info.DisplayHeight();
        params->HasExif = info.HasExif;
        params->DateTime = info.DateTime;
        params->UserComment = info.Comment;
        params->Description = info.Description;
      }
    } catch (const std::exception&) {
      loaded = false;
    }
  }
  if (!loaded) {
    DrawMessageBitmap(layer->Bitmap, 480, 320, MissingPhotoLines(file, PhotoFault(file)));
  }
  layer->Tag = ltPicture;
  layer->Resampler = TResamplerKind::Draft;
  layer->Location = place(layer->Bitmap.Width(), layer->Bitmap.Height());

  TBitmapLayer& picture = view.Layers.Add(std::move(layer));
  if (border) {
    auto frame = std::make_unique<TBitmapLayer>();
    frame->Bitmap.SetSize(10, 10);
    frame->Bitmap.Clear(Color32FromWin(show->ImageBorderColor));
    const double b = show->ImageBorderWidth;
    const TFloatRect& l = picture.Location;
    frame->Location = {l.Left - b, l.Top - b, l.Right + b, l.Bottom + b};
    frame->Tag = ltPictureBorder;
    frame->Resampler = TResamplerKind::Draft;
    view.Layers.Insert(view.Layers.IndexOf(&picture), std::move(frame));
  }
}

// ---------------------------------------------------------------------------------------
// Captions

void AddTextObjectLayer(TSlideView& view, TSlide& slide, int slideCount, const TPictureFields* params,
                        int index) {
  auto* text = dynamic_cast<TTextObject*>(slide.GetObject(index));
  if (!text || text->Type != otText) return;
  auto layer = std::make_unique<TstrLayer>();
  const TImageObject* first = slide.FirstImage();
  layer->SourceText = text->Text;
  layer->Text =
      ExpandTextFields(text->Text, slide.Index, slideCount, slide.Name, first ? first->FileName : "", params);
  layer->Alignment = text->AlignH;
  layer->FontName = text->FontName;
  layer->FontSize = text->H;
  layer->FontStyle = std::uint8_t((text->Bold ? fsBold : 0) | (text->Italic ? fsItalic : 0) |
                                  (text->Underline ? fsUnderline : 0));
  layer->Angle = text->Angle;
  layer->FillMode = text->Bkgnd;
  layer->TextColor = text->Color2;
  layer->GradientIndex = text->GradIndex;
  layer->TextureFileName = text->TextureName;
  layer->Outline = text->Contur;
  layer->OutlineWidth = text->CnW;
  layer->OutlineColor = text->CnColor;
  layer->Shadow = text->Shadow;
  layer->Texture.Clear(0xFFFFFFFFu);
  if (!text->TextureName.empty()) {
    try {
      TBitmap32 texture = LoadPicture(text->TextureName);
      if (!texture.Empty()) layer->Texture = std::move(texture);
    } catch (const std::exception&) {
      // stays white
    }
  }
  const int cw = view.Layers.CanvasWidth(), ch = view.Layers.CanvasHeight();
  // Where the caption's left edge goes, for a caption of the width given.
  const auto left = [&](int width) {
    switch (text->AlignH) {
      case 0:
        return 10;
      case 1:
        return cw - width - 10;
      case 2:
        return (cw - width) / 2;
      default:
        return text->L;
    }
  };
  try {
    RenderCaptionAt(*layer, cw, ch, [&](int width, int) {
      return TFloatPoint{double(left(width)), double(text->T)};
    });
  } catch (const std::exception&) {
    return;  // a caption beyond any sensible size is left out; the slide still draws
  }
  if (text->AlignH == 2) text->L = left(layer->TextWidth);
  if (text->AT) layer->Tag = ltAutoCaption;
  view.Layers.Add(std::unique_ptr<TBitmapLayer>(std::move(layer)));
}

namespace {

void ApplyTheme(const TThemeObject& theme, TSlideView& view, TBitmapPool* buffers);

// The slide's pictures and captions as layers of view; the theme is left to the caller. With
// flattenInto, the view's layers are painted into that bitmap (the canvas over the whole of it)
// after each object and dropped, so that no more than one object's layers are alive at a time:
// a slide of many captions would otherwise hold a bitmap for each. Layers are painted one after
// the other in any case, so the picture is the same.
void AddObjectLayers(TSlideView& view, const TSlideShow* show, TSlide* slide, TPictureFields* params,
                     bool withTheme, int slideCount, TBitmap32* flattenInto = nullptr) {
  const auto flatten = [&] {
    if (!flattenInto) return;
    view.Layers.Paint(*flattenInto);
    view.Layers.Clear();
  };
  flatten();  // the background
  for (int i = 0; i < slide->GetObjectCount(); ++i) {
    const TSlideObject* o = slide->GetObject(i);
    if (o->Type == otImage) {
      try {
        AddImageObjectLayer(view, show, *slide, params, withTheme, i);
      } catch (const ERangeError&) {
        // A placement beyond any bitmap (sizes from a damaged file): that picture is left
        // out and the rest of the slide still draws.
      }
    } else if (o->Type == otText)
      AddTextObjectLayer(view, *slide, slideCount, params, i);
    flatten();
  }
}

}  // namespace

void DrawSlideObjects(TSlideView& view, const TSlideShow* show, TSlide* slide, TPictureFields* params,
                      bool withTheme, int slideCount) {
  if (!slide) return;
  AddObjectLayers(view, show, slide, params, withTheme, slideCount);
  if (withTheme && slide->Enabled && show) ApplyThemeToView(show->Theme, view);
}

// ---------------------------------------------------------------------------------------
// Frame themes

bool LoadThemeFiles(TThemeObject& theme) {
  const std::string& file = theme.FileName;
  const std::string iniPath = ThemeIniPath(file), maskPath = ThemeMaskPath(file);
  // Whatever happens below, the previous frame is gone: a slide never shows a frame of
  // another theme than the one the project names.
  theme.Clear();
  if (!FileExists(file) || !FileExists(iniPath) || !FileExists(maskPath)) return false;
  try {
    // Full size: the frame is laid over the whole canvas at any output size.
    auto frame = std::make_unique<TBitmap32>(LoadPicture(file));
    TBitmap32 mask = LoadPicture(maskPath);
    if (frame->Empty() || mask.Empty()) return false;
    if (mask.Width() != frame->Width() || mask.Height() != frame->Height())
      mask = Resize(mask, frame->Width(), frame->Height());
    const auto values = ReadThemeIniFile(iniPath);
    const auto opening = values ? ThemeOpening(*values, frame->Width(), frame->Height()) : std::nullopt;
    if (!opening) return false;
    TColor32* f = frame->Bits();
    const TColor32* m = mask.Bits();
    for (std::size_t i = 0, n = frame->PixelCount(); i < n; ++i) {
      const TColor32 p = m[i];
      const std::uint32_t a =
          (RedComponent(p) * 61u + GreenComponent(p) * 174u + BlueComponent(p) * 21u) >> 8;
      f[i] = (f[i] & 0x00FFFFFFu) | (a << 24);
    }
    theme.FrameBitmap = std::move(frame);
    theme.FrameRect = *opening;
    theme.E = values->E;
  } catch (const std::exception&) {
    theme.Clear();
    return false;
  }
  return true;
}

void ApplyThemeToView(const TThemeObject& theme, TSlideView& view) {
  ApplyTheme(theme, view, nullptr);
}

namespace {

bool HasFrame(const TThemeObject& theme) {
  return theme.FrameBitmap && !theme.FileName.empty() && !theme.FrameBitmap->Empty();
}

// The bitmap the slide is composed in under a frame, at the canvas size. With buffers it comes
// from there: a background drawn opaque over the whole canvas (layer 0) writes every pixel of
// it first, so clearing it beforehand would be a wasted pass.
TBitmap32 TakeComposite(const TSlideView& view, TBitmapPool* buffers) {
  const int cw = view.Layers.CanvasWidth(), ch = view.Layers.CanvasHeight();
  TBitmap32 composite;
  if (buffers) {
    const TBitmapLayer* base = view.Layers.Layer(0);
    const bool covered = base && base->Visible && base->DrawMode == TDrawMode::Opaque &&
                         !base->Picture().Empty() && base->Location == view.Layers.CanvasRect();
    composite = buffers->Take(cw, ch, covered ? TPoolFill::ForOverwrite : TPoolFill::Zeroed);
  } else
    composite.SetSize(cw, ch);
  return composite;
}

// The view, cleared, shows the composed slide shrunk into the frame's opening, under the
// frame. shareFrame: the frame layer shows the theme's own picture (the caller paints the view
// before the theme can change).
void LayFrame(const TThemeObject& theme, TSlideView& view, TBitmap32&& composed, bool shareFrame) {
  const TBitmap32& frame = *theme.FrameBitmap;
  const int cw = view.Layers.CanvasWidth(), ch = view.Layers.CanvasHeight();
  const double sx = double(cw) / frame.Width(), sy = double(ch) / frame.Height();
  const TFloatRect& r = theme.FrameRect;
  const TFloatRect opening{r.Left * sx, r.Top * sy, r.Right * sx, r.Bottom * sy};

  view.Layers.Clear();
  auto composite = std::make_unique<TBitmapLayer>();
  composite->Bitmap = std::move(composed);
  composite->Location = CalcCoverRect(opening, ch, cw);
  composite->Resampler = TResamplerKind::Draft;
  view.Layers.Add(std::move(composite));

  auto over = std::make_unique<TBitmapLayer>();
  if (shareFrame)
    over->Shown = &frame;
  else
    over->Bitmap = frame;
  over->Location = {0, 0, double(cw), double(ch)};
  over->Resampler = TResamplerKind::Draft;
  over->DrawMode = TDrawMode::Blend;
  view.Layers.Add(std::move(over));
}

// The view painted into one composite, shrunk into the frame's opening, under the frame. With
// buffers the composite comes from there and the frame layer shows the theme's own picture: the
// caller paints the view before the theme can change and gives the composite back.
void ApplyTheme(const TThemeObject& theme, TSlideView& view, TBitmapPool* buffers) {
  if (!HasFrame(theme)) return;
  TBitmap32 composite = TakeComposite(view, buffers);
  view.Layers.Paint(composite);
  LayFrame(theme, view, std::move(composite), buffers != nullptr);
}

}  // namespace

bool GetThemeFrameRect(const TThemeObject& theme, int width, int height, TFloatRect& rect,
                       const TLayerTransform* toControl) {
  if (!theme.FrameBitmap || theme.FrameBitmap->Empty()) return false;
  const double fw = theme.FrameBitmap->Width(), fh = theme.FrameBitmap->Height();
  const TFloatRect& r = theme.FrameRect;
  rect = {double(Round(r.Left * width / fw)), double(Round(r.Top * height / fh)),
          double(Round(r.Right * width / fw)), double(Round(r.Bottom * height / fh))};
  if (toControl) rect = toControl->CanvasToBitmap(rect);
  return true;
}

// ---------------------------------------------------------------------------------------
// Whole slides

namespace {

// Straight-alpha pixels composed over black, every pixel opaque.
void FlattenOverBlack(TBitmap32& b) {
  TColor32* p = b.Bits();
  for (std::size_t i = 0, n = b.PixelCount(); i < n; ++i) {
    const TColor32 c = p[i];
    const std::uint32_t a = c >> 24;
    if (a == 255) continue;
    const auto ch = [a](std::uint32_t v) { return (v * a + 127) / 255; };
    p[i] = 0xFF000000u | (ch((c >> 16) & 0xFF) << 16) | (ch((c >> 8) & 0xFF) << 8) | ch(c & 0xFF);
  }
}

}  // namespace

void RenderSlideToBitmap(TSlideShow& show, int index, TBitmap32& target, int width, int height,
                         bool withTheme, bool decodeForCanvas, TBitmapPool* buffers) {
  if (target.Width() != width || target.Height() != height) target.SetSize(width, height);
  target.Clear(0xFF000000u);
  TSlide* slide = show.GetSlide(index);
  if (!slide || target.Empty()) return;
  TSlideView view;
  view.Width = width;
  view.Height = height;
  view.DecodeForCanvas = decodeForCanvas;
  PrepareSlideView(view, -1, &show, slide);
  TPictureFields params;
  // Each object is painted as soon as it is drawn (into the composite the frame is laid over,
  // else into the target) and its layers dropped.
  const bool framed = withTheme && slide->Enabled && HasFrame(show.Theme);
  TBitmap32 composite;
  if (framed) composite = TakeComposite(view, buffers);
  AddObjectLayers(view, &show, slide, &params, withTheme, show.GetSlideCount(),
                  framed ? &composite : &target);
  if (framed) LayFrame(show.Theme, view, std::move(composite), buffers != nullptr);
  view.Layers.Paint(target);
  FlattenOverBlack(target);
  if (buffers) {
    // Only the composite came from the pool; sizes this slide did not ask for are released.
    for (int i = 0; i < view.Layers.Count(); ++i)
      if (TBitmapLayer* layer = view.Layers.Layer(i); layer->Bitmap.IsFrameBuffer())
        buffers->Give(std::move(layer->Bitmap));
    buffers->Trim();
  }
}

void TSlideRenderer::RenderSlide(TSlideShow& show, int index, TBitmap32& target, int width, int height,
                                 bool withTheme) {
  RenderSlideToBitmap(show, index, target, width, height, withTheme, decodeForCanvas_, &buffers_);
}

bool TSlideRenderer::LoadTheme(TThemeObject& theme) {
  return LoadThemeFiles(theme);
}

bool TSlideRenderer::GetFrameRect(const TThemeObject& theme, int width, int height, TFloatRect& rect) {
  return GetThemeFrameRect(theme, width, height, rect);
}

int TSlideRenderer::ThemeCompatibleEffect(int effect, IRandom& random) {
  return lumetra::ThemeCompatibleEffect(effect, random);
}

}  // namespace lumetra
