#include "core/xml/SimploXML.h"

#include <sys/stat.h>

#include <fstream>

#include "core/xml/SimploXMLUtils.h"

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

void TElementDocXML::ClearChildren() {
  if (Children.empty()) return;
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

void AppendText(std::string& out, const std::string& text) {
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
  const TElementDocXML* root = GetRoot();
  if (!root) return {};
  std::string out;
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
  }
  return out;
}

bool TSimploXML::Fail() {
  Clear();
  if (OnXMLError) OnXMLError(*this);
  return false;
}

bool TSimploXML::LoadFromString(std::string_view text) {
  if (text.empty()) return Fail();
  Clear();
  TTagList tokens = SplitXmlTags(text);
  size_t pos = 0;
  while (pos < tokens.size() && !tokens[pos].IsTag) ++pos;
  if (pos == tokens.size()) return true;  // no element at all: an empty document

  auto closes = [](const std::string& tok, const std::string& name) {
    return tok.size() == name.size() + 1 && tok[0] == '/' && tok.compare(1, std::string::npos, name) == 0;
  };
  // The document element reads exactly one child, the root.
  if (closes(tokens[pos].Text, doc_->Name)) return true;
  std::vector<TElementDocXML*> stack;
  stack.push_back(doc_->AddChild(std::move(tokens[pos].Text)));
  ++pos;
  while (!stack.empty()) {
    if (pos >= tokens.size()) return Fail();
    TTagRecord& tok = tokens[pos++];
    TElementDocXML* top = stack.back();
    if (tok.IsTag) {
      if (closes(tok.Text, top->Name))
        stack.pop_back();
      else
        stack.push_back(top->AddChild(std::move(tok.Text)));
    } else {
      top->Text = std::move(tok.Text);
    }
  }
  return true;
}

bool TSimploXML::LoadFromFile(const std::string& fileName) {
  try {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail();
    if (static_cast<std::size_t>(st.st_size) > kMaxFileSize) return Fail();
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return Fail();
    std::string data;
    data.resize(static_cast<std::size_t>(st.st_size));
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(in.gcount()));
    return LoadFromString(data);
  } catch (...) {
    return Fail();
  }
}

}  // namespace lumetra
