#include "platform/turn/XmpOrientation.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/pixels/PictureError.h"

namespace lumetra {

namespace {

constexpr std::string_view kXmpHeader{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kTiffNamespace = "http://ns.adobe.com/tiff/1.0/";
constexpr std::string_view kExifNamespace = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view kContainerNamespace = "http://ns.google.com/photos/1.0/container/";
constexpr std::string_view kItemNamespace = "http://ns.google.com/photos/1.0/container/item/";
constexpr std::size_t kMaxMarkerPayload = 65533;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ':';
}
std::size_t SkipSpace(std::string_view s, std::size_t at) {
  while (at < s.size() && IsSpace(s[at])) ++at;
  return at;
}
std::size_t SkipDigits(std::string_view s, std::size_t at) {
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
  return at;
}

// The prefixes the packet binds to a namespace (xmlns:prefix="namespace"). A prefix is read as
// the name characters after an "xmlns:", ':' among them, so a name holding "xmlns:" again binds
// also what follows each of them: "xmlns:a:xmlns:b" binds "a:xmlns:b" and "b". Such a name is kept
// whole and a prefix is looked for at the names' ends, so that the packet is read once, however
// many "xmlns:" a name holds; the prefix of a name of one "xmlns:" is kept as it is.
class TPrefixes {
 public:
  TPrefixes(std::string_view packet, std::string_view ns) {
    // Past a name read, the next "xmlns:" begins a name of its own.
    for (std::size_t at = packet.find("xmlns:"); at != std::string_view::npos;
         at = packet.find("xmlns:", at)) {
      const std::size_t name = at;
      while (at < packet.size() && IsNameChar(packet[at])) ++at;
      std::size_t p = SkipSpace(packet, at);
      if (p >= packet.size() || packet[p] != '=') continue;
      p = SkipSpace(packet, p + 1);
      if (p >= packet.size() || (packet[p] != '"' && packet[p] != '\'')) continue;
      const std::size_t close = packet.find(packet[p], p + 1);
      if (close == std::string_view::npos || packet.substr(p + 1, close - p - 1) != ns) continue;
      const std::string_view declared = packet.substr(name, at - name);
      if (declared.find(kDeclaration, kDeclaration.size()) == std::string_view::npos)
        single_.insert(declared.substr(kDeclaration.size()));
      else
        nested_.push_back(declared);
    }
    std::sort(nested_.begin(), nested_.end(), BackwardsLess);
    nested_.erase(std::unique(nested_.begin(), nested_.end()), nested_.end());
  }
  bool empty() const { return single_.empty() && nested_.empty(); }
  // True when a name is "xmlns:" and the prefix, or ends with them.
  bool contains(std::string_view prefix) const {
    if (single_.contains(prefix)) return true;
    if (nested_.empty()) return false;
    const std::string declared = std::string(kDeclaration) + std::string(prefix);
    // The names that end so lie together, from the first not before it read backwards.
    const auto at = std::lower_bound(nested_.begin(), nested_.end(), declared, BackwardsLess);
    return at != nested_.end() && at->ends_with(declared);
  }

 private:
  static constexpr std::string_view kDeclaration = "xmlns:";
  static bool BackwardsLess(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
  }
  // Both lie in the packet.
  std::unordered_set<std::string_view> single_;  // the prefixes of names of one "xmlns:"
  std::vector<std::string_view> nested_;         // names of more, from the first on
};

// Where a property's value (digits) lies in the packet.
struct TValue {
  std::size_t At = 0, Size = 0;
};

// The values the packet gives the property name under one of the prefixes, as an attribute
// (name="6") or an element (<name>6</name>), named between from and to; false when it names the
// property in another form. One pass over the packet: a name is each whole run of name characters,
// so that the prefix it carries is looked up, not searched for.
bool FindValues(std::string_view packet, const TPrefixes& prefixes, std::string_view name,
                std::vector<TValue>& values, std::size_t from = 0, std::size_t to = std::string_view::npos) {
  if (prefixes.empty()) return true;
  to = std::min(to, packet.size());
  // A name that begins before from is not one named in the range.
  std::size_t at = from;
  if (at > 0)
    while (at < to && IsNameChar(packet[at - 1]) && IsNameChar(packet[at])) ++at;
  while (at < to) {
    if (!IsNameChar(packet[at])) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    while (at < packet.size() && IsNameChar(packet[at])) ++at;
    const std::size_t after = at;
    const std::string_view token = packet.substr(start, after - start);
    if (token.size() <= name.size() || !token.ends_with(name) ||
        token[token.size() - name.size() - 1] != ':' ||
        !prefixes.contains(token.substr(0, token.size() - name.size() - 1)))
      continue;
    const char before = start ? packet[start - 1] : ' ';
    if (before == '/') continue;
    if (before == '<') {
      if (after >= packet.size() || packet[after] != '>') return false;
      const std::size_t digits = SkipSpace(packet, after + 1), digitsEnd = SkipDigits(packet, digits);
      const std::size_t close = SkipSpace(packet, digitsEnd);
      const std::string_view end = packet.substr(close);
      if (digitsEnd == digits || !end.starts_with("</") || !end.substr(2).starts_with(token) ||
          end.substr(2 + token.size(), 1) != ">")
        return false;
      values.push_back({digits, digitsEnd - digits});
    } else if (IsSpace(before)) {
      std::size_t p = SkipSpace(packet, after);
      if (p >= packet.size() || packet[p] != '=') return false;
      p = SkipSpace(packet, p + 1);
      if (p >= packet.size() || (packet[p] != '"' && packet[p] != '\'')) return false;
      const std::size_t digitsEnd = SkipDigits(packet, p + 1);
      if (digitsEnd == p + 1 || digitsEnd >= packet.size() || packet[digitsEnd] != packet[p]) return false;
      values.push_back({p + 1, digitsEnd - p - 1});
    } else {
      return false;
    }
  }
  return true;
}

// A value's new text, which lies in the packet or in the caller's hands until it is written.
struct TReplacement {
  TValue Place;
  std::string_view Text;
};

// The values of a width and a height exchanged, where the packet gives each once.
void SwapSides(std::string_view packet, std::string_view ns, std::string_view width, std::string_view height,
               std::vector<TReplacement>& replacements) {
  const TPrefixes prefixes(packet, ns);
  std::vector<TValue> w, h;
  if (!FindValues(packet, prefixes, width, w) || !FindValues(packet, prefixes, height, h) || w.size() != 1 ||
      h.size() != 1)
    return;
  replacements.push_back({w[0], packet.substr(h[0].At, h[0].Size)});
  replacements.push_back({h[0], packet.substr(w[0].At, w[0].Size)});
}

// The replacements made, the padding before the packet's end giving or taking what the values
// took or gave; false when it had too little to give and the packet grew or shrank. The packet is
// made anew in one pass: the values are digits, so the padding and the end found in the packet as
// it was are those of the packet made.
bool Replace(std::string& packet, std::vector<TReplacement> replacements) {
  std::ptrdiff_t grown = 0;
  for (const TReplacement& r : replacements)
    grown += std::ptrdiff_t(r.Text.size()) - std::ptrdiff_t(r.Place.Size);
  bool kept = true;
  std::string spaces;  // what the padding gains
  if (grown != 0) {
    const std::size_t end = packet.rfind("<?xpacket end=");
    std::size_t padding = end;
    if (end != std::string::npos)
      while (padding > 0 && IsSpace(packet[padding - 1])) --padding;
    if (end == std::string::npos || (grown > 0 && end - padding <= std::size_t(grown)))
      kept = false;
    else if (grown < 0) {
      spaces.assign(std::size_t(-grown), ' ');
      replacements.push_back({{padding, 0}, spaces});
    } else {
      replacements.push_back({{padding, std::size_t(grown)}, {}});
    }
  }
  if (replacements.empty()) return kept;
  std::sort(replacements.begin(), replacements.end(),
            [](const TReplacement& a, const TReplacement& b) { return a.Place.At < b.Place.At; });
  std::string made;
  made.reserve(packet.size() + std::size_t(std::max<std::ptrdiff_t>(grown, 0)));
  std::size_t at = 0;
  for (const TReplacement& r : replacements) {
    made.append(packet, at, r.Place.At - at);
    made += r.Text;
    at = r.Place.At + r.Place.Size;
  }
  made.append(packet, at);
  packet = std::move(made);
  return kept;
}

// Where the packet's container directory gives the lengths of the items after its primary, in
// order; empty without a directory. Throws EPictureWouldLose when its items are not read here.
std::vector<TValue> ContainerLengthPlaces(std::string_view packet) {
  std::vector<TValue> places;
  const auto refuse = [] {
    throw EPictureWouldLose(TPictureLoss::Tag,
                            "XMP: the container directory is written in a form that cannot be kept true");
  };
  const auto isToken = [&packet](std::size_t at, std::size_t size) {
    return at + size < packet.size() && !IsNameChar(packet[at + size]);
  };
  // The directory: a name after '<' that is one of the prefixes and ":Directory". Found in one
  // pass over the names, not in one for each prefix; a second one is refused.
  const TPrefixes containers(packet, kContainerNamespace);
  if (containers.empty()) return places;
  constexpr std::string_view kDirectory = ":Directory";
  std::size_t at = std::string_view::npos;
  std::string_view prefix;
  for (std::size_t open = packet.find('<'); open != std::string_view::npos; open = packet.find('<', open)) {
    const std::size_t name = ++open;
    while (open < packet.size() && IsNameChar(packet[open])) ++open;
    const std::string_view token = packet.substr(name, open - name);
    if (open >= packet.size() || !token.ends_with(kDirectory) ||
        !containers.contains(token.substr(0, token.size() - kDirectory.size())))
      continue;
    if (at != std::string_view::npos) refuse();
    at = name - 1, prefix = token.substr(0, token.size() - kDirectory.size());
  }
  if (at == std::string_view::npos) return places;
  const TPrefixes items(packet, kItemNamespace);
  const std::string item = "<" + std::string(prefix) + ":Item";
  const std::size_t end = packet.find("</" + std::string(prefix) + ":Directory>", at);
  if (end == std::string_view::npos) refuse();
  // Each item's properties lie between its start and the next one's.
  std::vector<std::size_t> starts;
  for (std::size_t i = packet.find(item, at); i < end; i = packet.find(item, i + 1))
    if (isToken(i, item.size())) starts.push_back(i);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    std::vector<TValue> lengths;
    if (!FindValues(packet, items, "Length", lengths, starts[i],
                    i + 1 < starts.size() ? starts[i + 1] : end) ||
        lengths.size() > 1)
      refuse();
    if (i == 0) {
      // The primary is the picture itself: it has no length, or 0.
      if (!lengths.empty() &&
          packet.substr(lengths[0].At, lengths[0].Size).find_first_not_of('0') != std::string_view::npos)
        refuse();
      continue;
    }
    if (lengths.empty()) refuse();
    places.push_back(lengths[0]);
  }
  return places;
}

// The XMP packet of a JPEG APP1 payload; empty when it holds none.
std::string_view XmpPacketOf(const std::uint8_t* app1, std::size_t size) {
  if (size < kXmpHeader.size() || std::memcmp(app1, kXmpHeader.data(), kXmpHeader.size()) != 0) return {};
  return {reinterpret_cast<const char*>(app1) + kXmpHeader.size(), size - kXmpHeader.size()};
}

}  // namespace

void TurnXmpPacket(std::string& packet, bool swapSides) {
  std::vector<TValue> orientations;
  if (!FindValues(packet, TPrefixes(packet, kTiffNamespace), "Orientation", orientations))
    throw EPictureWouldLose(TPictureLoss::Tag,
                            "XMP: the orientation is written in a form that cannot be reset");
  std::vector<TReplacement> replacements;
  replacements.reserve(orientations.size() + 5);
  for (const TValue& v : orientations)
    if (packet.compare(v.At, v.Size, "1") != 0) replacements.push_back({v, "1"});
  if (swapSides) {
    SwapSides(packet, kTiffNamespace, "ImageWidth", "ImageLength", replacements);
    SwapSides(packet, kExifNamespace, "PixelXDimension", "PixelYDimension", replacements);
  }
  // Where the padding is too short the packet grows: its marker has room to spare.
  Replace(packet, std::move(replacements));
}

bool TurnXmpBlock(std::vector<std::uint8_t>& app1, bool swapSides) {
  const std::string_view was = XmpPacketOf(app1.data(), app1.size());
  if (was.data() == nullptr) return false;
  std::string packet(was);
  TurnXmpPacket(packet, swapSides);
  if (kXmpHeader.size() + packet.size() > kMaxMarkerPayload)
    throw EPictureWouldLose(TPictureLoss::Tag, "XMP: the packet would no longer fit in its marker");
  app1.resize(kXmpHeader.size());
  app1.insert(app1.end(), packet.begin(), packet.end());
  return true;
}

bool XmpContainerLengths(const std::uint8_t* app1, std::size_t size, std::vector<std::size_t>& lengths) {
  const std::string_view packet = XmpPacketOf(app1, size);
  lengths.clear();
  if (packet.empty()) return false;
  for (const TValue& v : ContainerLengthPlaces(packet)) {
    if (v.Size > 15)
      throw EPictureWouldLose(TPictureLoss::Tag,
                              "XMP: the container directory gives a length beyond any file");
    lengths.push_back(std::stoull(std::string(packet.substr(v.At, v.Size))));
  }
  return true;
}

void SetXmpContainerLengths(std::uint8_t* app1, std::size_t size, const std::vector<std::size_t>& lengths) {
  const std::string_view was = XmpPacketOf(app1, size);
  const std::vector<TValue> places = ContainerLengthPlaces(was);
  if (places.size() != lengths.size())
    throw EPictureWouldLose(TPictureLoss::Tag,
                            "XMP: the container directory does not list the items that follow the picture");
  std::vector<std::string> texts;
  for (const std::size_t length : lengths) texts.push_back(std::to_string(length));
  std::vector<TReplacement> replacements;
  for (std::size_t i = 0; i < places.size(); ++i)
    if (texts[i] != was.substr(places[i].At, places[i].Size)) replacements.push_back({places[i], texts[i]});
  std::string packet(was);
  // Nothing after the packet may move: the picture's offsets in the file are already written.
  if (!Replace(packet, std::move(replacements)) || packet.size() != was.size())
    throw EPictureWouldLose(TPictureLoss::Tag,
                            "XMP: the container directory's new lengths do not fit in its padding");
  std::memcpy(app1 + kXmpHeader.size(), packet.data(), packet.size());
}

}  // namespace lumetra
