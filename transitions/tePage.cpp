#include "transitions/tePage.h"

#include <algorithm>
#include <cstring>

#include "platform/pixels/Rounding.h"

namespace lumetra {

TPageCurlProfile BuildPageCurlProfile(int C) {
  TPageCurlProfile p;
  if (C <= 0) return p;
  const int r = C - 1;
  std::vector<std::uint8_t> g(std::size_t(C) + 1, 0);
  for (int j = 1; j <= C; ++j) g[std::size_t(j)] = std::uint8_t(Round(200.0 / C * j));
  // Positions are the circle's coordinates 0 .. r; each keeps the shade of its last point.
  std::vector<int> count(std::size_t(C), 0);
  std::vector<std::uint8_t> shade(std::size_t(C), 0);
  auto point = [&](int Pos, std::uint8_t Shade) {
    ++count[std::size_t(Pos)];
    shade[std::size_t(Pos)] = Shade;
  };
  auto record = [&](int x, int y) {
    const std::uint8_t sx = g[std::size_t(r - y + 1)], sy = g[std::size_t(r - x + 1)];
    point(x, sx);
    if (!(x == y && sx == sy)) point(y, sy);
  };
  int x = 0, y = r, d = 3 - 2 * r;
  while (x < y) {
    record(x, y);
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      d += 4 * (x - y) + 10;
      --y;
    }
    ++x;
  }
  if (x == y) record(x, y);
  // Large curls start with long runs of single light points; they are shortened to two positions
  // per shade step so that the lift does not crawl.
  int m = 0;
  for (std::size_t i = 0;;) {
    std::size_t run = 0;
    while (i + run < count.size() && count[i + run] == 1 && shade[i + run] <= m + 1) ++run;
    if (run < 3) break;
    ++m;
    i += run;
  }
  std::size_t j = 0;
  if (m > 0) {
    while (j < count.size() && count[j] == 1 && shade[j] <= m) ++j;
    std::vector<int> c2;
    std::vector<std::uint8_t> s2;
    for (int k = 1; k <= m; ++k)
      for (int t = 0; t < 2; ++t) {
        c2.push_back(1);
        s2.push_back(std::uint8_t(k));
      }
    c2.insert(c2.end(), count.begin() + std::ptrdiff_t(j), count.end());
    s2.insert(s2.end(), shade.begin() + std::ptrdiff_t(j), shade.end());
    count = std::move(c2);
    shade = std::move(s2);
  }
  p.Count = std::move(count);
  p.Shade = std::move(shade);
  const int len = p.Len();
  p.S.assign(std::size_t(len) + 1, 0);
  p.SRev.assign(std::size_t(len) + 1, 0);
  for (int k = 0; k < len; ++k) {
    p.S[std::size_t(k) + 1] = p.S[std::size_t(k)] + p.Count[std::size_t(k)];
    p.SRev[std::size_t(k) + 1] = p.SRev[std::size_t(k)] + p.Count[std::size_t(len - 1 - k)];
  }
  p.T = p.S[std::size_t(len)];
  return p;
}

namespace {

TTEEffectDirection Opposite(TTEEffectDirection d) {
  switch (d) {
    case tedRight:
      return tedLeft;
    case tedLeft:
      return tedRight;
    case tedDown:
      return tedUp;
    case tedUp:
      return tedDown;
    default:
      return d;
  }
}

// What a page-space position shows in a frame.
enum TPosKind : std::uint8_t { pkOther, pkPage, pkLighten, pkDarken };

// Columns Dst, Dst + step, ... taking source columns Src, Src + SrcStep, ... of one picture.
struct TPageRun {
  int Dst, Src, Count, SrcStep;
  TPosKind Kind;
  unsigned Amount;
};

class TPageData : public TTECustomData {
 public:
  using TTECustomData::TTECustomData;
  TPageCurlProfile Profile;
  int L = 0, A = 0;
  TTEEffectDirection D = tedDown;
  bool Uncover = true;
  const TBitmap32* Page = nullptr;   // the picture that turns
  const TBitmap32* Other = nullptr;  // the picture under it
  int PrevLo = 0, PrevHi = 0;        // positions drawn dynamically by the previous frame
  bool First = true;
  // Per position of the current redraw: kind, page pixel, shade.
  std::vector<TPosKind> Kind;
  std::vector<int> Index;
  std::vector<std::uint8_t> Amount;
  std::vector<TPageRun> Runs;

  bool AlongX() const { return D == tedRight || D == tedLeft; }
  // Picture column (along x) or row (along y) of position u.
  int Map(int u) const { return (D == tedRight || D == tedDown) ? u : L - 1 - u; }
};

inline TColor32 Lighten(TColor32 c, unsigned s) {
  const unsigned b = std::min(255u, (c & 0xFF) + s), g = std::min(255u, ((c >> 8) & 0xFF) + s),
                 r = std::min(255u, ((c >> 16) & 0xFF) + s);
  return (c & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

inline TColor32 Darken(TColor32 c, unsigned s) {
  const int b = int(c & 0xFF) - int(s), g = int((c >> 8) & 0xFF) - int(s), r = int((c >> 16) & 0xFF) - int(s);
  return (c & 0xFF000000u) | (unsigned(std::max(r, 0)) << 16) | (unsigned(std::max(g, 0)) << 8) |
         unsigned(std::max(b, 0));
}

inline TColor32 Apply(TPosKind k, TColor32 c, unsigned s) {
  return k == pkLighten ? Lighten(c, s) : k == pkDarken ? Darken(c, s) : c;
}

}  // namespace

TPageTransition::TPageTransition() {
  SetAllowedDirections(HorzVertDirections);
  InitDirection(DefaultDirection);
  ParameterTable().SetDefaults(*this);
}

const TTEParameterTable& TPageTransition::ParameterTable() {
  using T = TPageTransition;
  static constexpr TTEParameter items[] = {
      // A number read goes to the 8-bit setting as it takes it.
      TENumber<&T::Size>("Size", 150, 0, 255, TTERangeRule::Store),
      TEFlag<&T::Uncover>("Uncover", true),
      TEFlag<&T::Use3D>("Use3D", true),
      TECopiedOnly<&T::FullRedraw>(false),
  };
  static const TTEParameterTable table{nullptr, items, TEIsKind<T>};
  return table;
}

bool TPageTransition::Uses3D(TTETransitionDevice& Device) const {
  const TPixelFormat pf = Device.GetPixelFormat();
  return CpuHasMMX && Use3D && pf >= pf15bit && pf <= pf32bit;
}

TPixelFormat TPageTransition::GetPixelFormat(TTETransitionDevice& Device) const {
  return (Size != 0 && Uses3D(Device)) ? pf32bit : Device.GetPixelFormat();
}

std::uint16_t TPageTransition::GetCapabilities(TTETransitionDevice* Device) const {
  return std::uint16_t(TTimedTransitionEffect::GetCapabilities(Device) | tecSteppedByTime | tecWorkBitmap |
                       tecThreadSafe);
}

void TPageTransition::Initialize(TTETransitionData& Data, int& Frames) {
  TTimedTransitionEffect::Initialize(Data, Frames);
  auto d = std::make_unique<TPageData>(Data);
  const TTEEffectDirection played = GetEffectiveDirection();
  d->Uncover = Uncover != Reversed;
  d->D = d->Uncover ? played : Opposite(played);
  if (d->D != tedRight && d->D != tedLeft && d->D != tedUp) d->D = tedDown;
  d->L = d->AlongX() ? Data.Width : Data.Height;
  d->A = d->AlongX() ? Data.Height : Data.Width;
  int c = 0;
  if (Uses3D(Data.Device)) c = std::min(d->L / 3, int(Size));
  d->Profile = BuildPageCurlProfile(c);
  d->Page = d->Uncover ? Data.SrcBmp() : Data.DstBmp;
  d->Other = d->Uncover ? Data.DstBmp : Data.SrcBmp();
  // A page one pixel long still gets its one frame.
  Frames = std::max(1, d->L + d->Profile.Len() - 1);
  Data.CustomData = std::move(d);
}

void TPageTransition::ExecuteFrame(TTETransitionData& Data, int CurrentFrame, int, int) {
  auto& d = static_cast<TPageData&>(*Data.CustomData);
  const TPageCurlProfile& pr = d.Profile;
  const int len = pr.Len(), T = pr.T, L = d.L;
  if (L <= 0 || d.A <= 0) return;
  const int p = d.Uncover ? CurrentFrame : Data.Frames - CurrentFrame + 1;
  // How far the front half has wrapped round the cylinder, then the back half.
  auto walk = [&](const std::vector<int>& sums, int n, int& pos, int& pix) {
    if (n <= 0) {
      pos = pix = 0;
    } else if (n >= T) {
      pos = len;
      pix = T;
    } else {
      pos = int(std::lower_bound(sums.begin(), sums.end(), n) - sums.begin());
      pix = sums[std::size_t(pos)];
    }
  };
  int posF, pixF, posB, pixB;
  walk(pr.S, p, posF, pixF);
  walk(pr.SRev, p - T, posB, pixB);
  const int curl = p - posF;
  const int flatEnd = posB == posF ? std::max(p, 2 * p - 2 * T) : p;
  // Redraw what the previous frame drew dynamically and what this one does. Before the first frame
  // the canvas holds the source: the page itself in uncover mode (nothing behind the fold is drawn
  // yet), the picture under the page in cover mode (nothing beyond the turned page is drawn yet).
  int lo = curl, hi = flatEnd;
  if (d.First) {
    if (d.Uncover)
      lo = 0;
    else
      hi = L;
  } else {
    lo = std::min(lo, d.PrevLo);
    hi = std::max(hi, d.PrevHi);
  }
  if (FullRedraw) {
    lo = 0;
    hi = L;
  }
  d.PrevLo = curl;
  d.PrevHi = flatEnd;
  d.First = false;
  lo = std::clamp(lo, 0, L);
  hi = std::clamp(hi, 0, L);
  if (lo >= hi) return;

  const int n = hi - lo;
  d.Kind.resize(std::size_t(n));
  d.Index.resize(std::size_t(n));
  d.Amount.resize(std::size_t(n));
  for (int u = lo; u < hi; ++u) {
    const std::size_t i = std::size_t(u - lo);
    TPosKind k = pkPage;
    int idx = u;
    std::uint8_t s = 0;
    if (u < curl) {
      k = pkOther;
    } else if (u < curl + posB) {
      const int j = u - curl;
      k = pkDarken;
      idx = p - pixF - pr.SRev[std::size_t(j)] - 1;
      s = pr.Shade[std::size_t(len - 1 - j)];
    } else if (u < p) {
      const int t = p - 1 - u;
      k = pkLighten;
      idx = p - pr.S[std::size_t(t)] - 1;
      s = std::min<std::uint8_t>(pr.Shade[std::size_t(t)], 50);
    } else if (u < flatEnd) {
      idx = 2 * p - 2 * T - 1 - u;
    }
    d.Kind[i] = k;
    d.Index[i] = std::clamp(idx, 0, L - 1);
    d.Amount[i] = s;
  }

  if (!Data.GetCanvas()) return;
  TBitmap32& out = *Data.GetCanvas();
  const int ox = Data.Bitmap() ? 0 : Data.OriginX, oy = Data.Bitmap() ? 0 : Data.OriginY;
  const TBitmap32& page = *d.Page;
  const TBitmap32& other = *d.Other;
  if (d.AlongX()) {
    // Positions are picture columns: every row gets the same gather, done as runs of columns
    // whose source moves by one column per column (the flat part mirrored, the rest in place;
    // curl columns mostly runs of one).
    const int dstStep = d.D == tedRight ? 1 : -1;
    std::vector<TPageRun>& runs = d.Runs;
    runs.clear();
    for (int i = 0; i < n; ++i) {
      const TPosKind k = d.Kind[std::size_t(i)];
      const int src = d.Map(k == pkOther ? lo + i : d.Index[std::size_t(i)]);
      const unsigned a = d.Amount[std::size_t(i)];
      if (!runs.empty()) {
        TPageRun& r = runs.back();
        const int step = src - (r.Src + (r.Count - 1) * r.SrcStep);
        if (r.Kind == k && r.Amount == a && (step == 1 || step == -1) &&
            (r.Count == 1 || step == r.SrcStep)) {
          r.SrcStep = step;
          ++r.Count;
          continue;
        }
      }
      runs.push_back({d.Map(lo + i), src, 1, 1, k, a});
    }
    const int H = d.A;
    const int x0 = std::min(d.Map(lo), d.Map(hi - 1));
    for (int y = 0; y < H; ++y) {
      const TColor32* pg = page.ScanLine(y);
      const TColor32* ot = other.ScanLine(y);
      TColor32* o = out.ScanLine(y + oy) + ox;
      for (const TPageRun& r : runs) {
        const TColor32* src = r.Kind == pkOther ? ot : pg;
        if (r.Kind <= pkPage && r.SrcStep == dstStep) {
          const int first = dstStep > 0 ? r.Dst : r.Dst - r.Count + 1;
          const int firstSrc = dstStep > 0 ? r.Src : r.Src - r.Count + 1;
          std::memcpy(o + first, src + firstSrc, std::size_t(r.Count) * sizeof(TColor32));
        } else {
          TColor32* dp = o + r.Dst;
          const TColor32* sp = src + r.Src;
          for (int c = 0; c < r.Count; ++c, dp += dstStep, sp += r.SrcStep)
            *dp = Apply(r.Kind, *sp, r.Amount);
        }
      }
    }
    Data.UpdateRect = {x0, 0, x0 + n, H};
  } else {
    const int W = d.A;
    for (int i = 0; i < n; ++i) {
      const int y = d.Map(lo + i);
      const TPosKind k = d.Kind[std::size_t(i)];
      TColor32* o = out.ScanLine(y + oy) + ox;
      if (k == pkOther) {
        std::memcpy(o, other.ScanLine(y), std::size_t(W) * sizeof(TColor32));
      } else {
        const TColor32* s = page.ScanLine(d.Map(d.Index[std::size_t(i)]));
        if (k == pkPage) {
          std::memcpy(o, s, std::size_t(W) * sizeof(TColor32));
        } else {
          const unsigned a = d.Amount[std::size_t(i)];
          for (int x = 0; x < W; ++x) o[x] = Apply(k, s[x], a);
        }
      }
    }
    const int y0 = std::min(d.Map(lo), d.Map(hi - 1));
    Data.UpdateRect = {0, y0, W, y0 + n};
  }
}

void RegisterTePage() {
  RegisterTransitionClass<TPageTransition>();
}

}  // namespace lumetra
