#include "core/xml/SimploXML.h"

#include "core/xml/SimploXMLUtils.h"
#include "core/xml/TextEncoding.h"
#include "platform/pixels/RegularFile.h"

namespace lumetra {

TElementDocXML::~TElementDocXML() {
  ClearChildren();
}

TElementDocXML* TElementDocXML::AddChild(std::string name) {
  Children.push_back(std::make_unique<TElementDocXML>(std::move(name)));
  return Children.back().get();
}

TBlockDocXML TElementDocXML::FindChildren(std::string_view name) const {
  TBlockDocXML found;
  for (const auto& c : Children)
    if (c->Name == name) found.push_back(c.get());
  return found;
}

TElementDocXML* TElementDocXML::FindChild(std::string_view name) const {
  for (const auto& c : Children)
    if (c->Name == name) return c.get();
  return nullptr;
}

bool TElementDocXML::DeeperThan(std::size_t levels) const {
  struct Frame {
    const TElementDocXML* e;
    std::size_t next;
  };
  std::vector<Frame> stack{{this, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next >= f.e->Children.size()) {
      stack.pop_back();
      continue;
    }
    const TElementDocXML* c = f.e->Children[f.next++].get();
    // The stack holds this element and the ancestors of c: c lies stack.size() levels down.
    if (stack.size() > levels) return true;
    stack.push_back({c, 0});
  }
  return false;
}

TElementDocXML::TExtent TElementDocXML::Extent() const {
  TExtent extent;
  std::vector<const TElementDocXML*> pending{this};
  while (!pending.empty()) {
    const TElementDocXML* e = pending.back();
    pending.pop_back();
    ++extent.Elements;
    extent.MinBytes += 2 * e->Name.size() + 5 + e->Text.size();  // <Name>Text</Name>
    for (const auto& c : e->Children) pending.push_back(c.get());
  }
  return extent;
}

void TElementDocXML::ClearChildren() {
  if (Children.empty()) return;
  bool nested = false;
  for (const auto& c : Children)
    if (!c->Children.empty()) {
      nested = true;
      break;
    }
  if (!nested) {  // leaves only: nothing deep to unwind
    Children.clear();
    return;
  }
  std::vector<std::unique_ptr<TElementDocXML>> pending = std::move(Children);
  Children.clear();
  while (!pending.empty()) {
    std::unique_ptr<TElementDocXML> e = std::move(pending.back());
    pending.pop_back();
    for (auto& c : e->Children) pending.push_back(std::move(c));
    e->Children.clear();
  }
}

TSimploXML::TSimploXML() : doc_(std::make_unique<TElementDocXML>()) {}
TSimploXML::~TSimploXML() = default;

void TSimploXML::Clear() {
  doc_->ClearChildren();
  doc_->Text.clear();
}

void TSimploXML::NewDocument(std::string name) {
  Clear();
  doc_->AddChild(std::move(name));
}

TElementDocXML* TSimploXML::GetRoot() const {
  return doc_->FirstChild();
}

namespace {

bool NeedsCData(const std::string& text) {
  if (text.empty()) return false;
  bool blank = true;
  for (unsigned char c : text) {
    if (c == '<') return true;
    if (c > 32) blank = false;
  }
  return blank;
}

void AppendText(std::string& out, const std::string& stored) {
  // The document is UTF-8 whatever a text holds: bytes that are not UTF-8 go as their escape.
  const std::string text = EscapeStrayBytes(stored);
  if (!NeedsCData(text)) {
    out += text;
    return;
  }
  // "]]>" cannot stand inside one section: it is split across two.
  out += "<![CDATA[";
  size_t pos = 0;
  for (;;) {
    const size_t hit = text.find("]]>", pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit + 2 - pos);
    out += "]]><![CDATA[";
    pos = hit + 2;
  }
  out.append(text, pos, std::string::npos);
  out += "]]>";
}

}  // namespace

std::string TSimploXML::SaveToString() const {
  std::string out;
  SaveToString(out, std::string::npos);
  return out;
}

bool TSimploXML::SaveToString(std::string& out, std::size_t maxBytes) const {
  out.clear();
  const TElementDocXML* root = GetRoot();
  if (!root) return true;
  out.reserve(4096);
  out += kHeader;
  struct Frame {
    const TElementDocXML* e;
    size_t next;
  };
  std::vector<Frame> stack;
  auto open = [&](const TElementDocXML* e) {
    out += '<';
    out += e->Name;
    out += '>';
    AppendText(out, e->Text);
    stack.push_back({e, 0});
  };
  open(root);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.e->Children.size()) {
      const TElementDocXML* c = f.e->Children[f.next++].get();
      open(c);  // may reallocate: f is not used after this
    } else {
      out += "</";
      out += f.e->Name;
      out += '>';
      stack.pop_back();
    }
    if (out.size() > maxBytes) {
      out.clear();
      out.shrink_to_fit();
      return false;
    }
  }
  return true;
}

bool TSimploXML::Fail() {
  Clear();
  if (OnXMLError) OnXMLError(*this);
  return false;
}

bool TSimploXML::LoadFromString(std::string_view text) {
  if (text.empty()) return Fail();
  Clear();
  // Built token by token: the document element takes the first tag as its one child (the
  // root) and stops when that closes; tokens before the first tag and after the root are ignored.
  enum { kBeforeRoot, kInRoot, kDone, kTooBig } state = kBeforeRoot;
  std::size_t elements = 0;
  std::vector<TElementDocXML*> stack;
  auto closes = [](std::string_view tok, const std::string& name) {
    return tok.size() == name.size() + 1 && tok[0] == '/' && tok.substr(1) == name;
  };
  ForEachXmlToken(text, [&](bool isTag, std::string_view tok) {
    if (state == kDone || state == kTooBig) return;
    if (state == kBeforeRoot) {
      if (!isTag) return;
      if (closes(tok, doc_->Name)) {
        state = kDone;
        return;
      }
      stack.push_back(doc_->AddChild(std::string(tok)));
      state = kInRoot;
      return;
    }
    TElementDocXML* top = stack.back();
    if (isTag) {
      if (closes(tok, top->Name)) {
        stack.pop_back();
        if (stack.empty()) state = kDone;
      } else if (++elements >= MaxElements) {
        state = kTooBig;
      } else {
        stack.push_back(top->AddChild(std::string(tok)));
      }
    } else {
      top->Text = UnescapeStrayBytes(tok);
    }
  });
  if (state == kInRoot || state == kTooBig) return Fail();  // unclosed root, or too many elements
  return true;
}

bool TSimploXML::LoadFromFile(const std::string& fileName) {
  try {
    std::string data;
    if (!ReadRegularFile(fileName, data, MaxFileSize)) return Fail();
    // A template edited by hand may carry a byte-order mark or be in the legacy code page.
    return LoadFromString(DecodeFileText(std::move(data)));
  } catch (...) {
    return Fail();
  }
}

}  // namespace lumetra
