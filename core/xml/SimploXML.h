// The minimal XML unit every project, template and clipboard text goes through: elements
// with a name, one text and ordered children; no attributes, entities or escaping.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumetra {

class TElementDocXML;
using TBlockDocXML = std::vector<TElementDocXML*>;

class TElementDocXML {
 public:
  TElementDocXML() = default;
  explicit TElementDocXML(std::string name) : Name(std::move(name)) {}
  // Frees the subtree without recursion, so that deeply nested documents cannot exhaust the stack.
  ~TElementDocXML();
  TElementDocXML(const TElementDocXML&) = delete;
  TElementDocXML& operator=(const TElementDocXML&) = delete;

  std::string Text;
  std::string Name;
  std::vector<std::unique_ptr<TElementDocXML>> Children;

  // Appends a new element with this name and an empty text; the parent owns it.
  TElementDocXML* AddChild(std::string name);
  // Every child whose name equals name byte for byte, in document order.
  TBlockDocXML FindChildren(std::string_view name) const;
  // The first child of that name, or nullptr.
  TElementDocXML* FindChild(std::string_view name) const;
  TElementDocXML* FirstChild() const { return Children.empty() ? nullptr : Children.front().get(); }
  void ClearChildren();
  // Whether elements lie more than levels below this one (its children are one level below);
  // without recursion, and it stops looking once the answer is known.
  bool DeeperThan(std::size_t levels) const;

  // What this element with everything below it adds to a document: how many elements, and the
  // fewest bytes they are written in (tags and texts as they stand: a CDATA section or an
  // escape only adds to them). Without recursion.
  struct TExtent {
    std::size_t Elements = 0;
    std::size_t MinBytes = 0;
  };
  TExtent Extent() const;
};

class TSimploXML {
 public:
  TSimploXML();
  ~TSimploXML();
  TSimploXML(const TSimploXML&) = delete;
  TSimploXML& operator=(const TSimploXML&) = delete;

  // Called whenever a load fails.
  std::function<void(TSimploXML&)> OnXMLError;

  void Clear();
  void NewDocument(std::string name);
  TElementDocXML* GetRoot() const;
  // The header directly followed by the root element; empty when there is no root. A text
  // holding "<" (or made only of blanks) is written as CDATA, and bytes of a text that are not
  // UTF-8 as their escape (EscapeStrayBytes), so that every text reads back unchanged and the
  // document is UTF-8.
  std::string SaveToString() const;
  // The same into out when the text takes at most maxBytes; false (out empty) when it would take
  // more, known without writing the rest.
  bool SaveToString(std::string& out, std::size_t maxBytes) const;
  // Texts come back as they were saved: escaped bytes (UnescapeStrayBytes) are bytes again.
  bool LoadFromString(std::string_view text);
  // The file's text as DecodeFileText reads it (a byte-order mark dropped, a legacy code page
  // decoded).
  bool LoadFromFile(const std::string& fileName);

  static constexpr std::string_view kHeader = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  // Files beyond this size are refused before they are read.
  static constexpr std::size_t kMaxFileSize = std::size_t(256) << 20;
  // A document with more elements (its root and all below it) fails to load, so that a hostile
  // text of empty tags cannot take memory out of proportion (a project of 1000 slides of a
  // photo and a caption has about 41 000). Writers of files check their documents against the
  // same bounds (core/model/ProjectFile.h), so that what they write loads again.
  static constexpr std::size_t kMaxElements = 2'000'000;
  // The bounds of this reader (a caller may lower them).
  std::size_t MaxElements = kMaxElements;
  std::size_t MaxFileSize = kMaxFileSize;

 private:
  bool Fail();
  std::unique_ptr<TElementDocXML> doc_;
};

}  // namespace lumetra
