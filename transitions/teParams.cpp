/*
 * Reads, writes, copies and defaults transition settings by walking tables of parameter entries
 * whose function pointers reach each class's members or setters. Load, Save and Assign handle the
 * parent table first, so a base class's settings come before the derived class's own, while
 * SetDefaults stores only its own table's defaults. Per-kind text conversion sits in Read and
 * Text.
 */
#include "transitions/teParams.h"

#include <algorithm>

#include "transitions/TransEff.h"
#include "transitions/teDrawKit.h"

namespace lumetra {

void TTEParameter::Read(TTransitionEffect& T, const std::string& Value) const {
  switch (Kind) {
    case TTEParamKind::Number: {
      int v = TEStrToInt(Value);
      // Under Store neither branch applies: the number reaches Set unchanged, and the member's
      // type or setter converts it.
      if (Range == TTERangeRule::Clamp)
        v = std::clamp(v, Min, Max);
      else if (Range == TTERangeRule::Ignore && (v < Min || v > Max))
        return;
      Set(T, v);
      return;
    }
    case TTEParamKind::Flag:
      Set(T, TETextIsTrue(Value));
      return;
    case TTEParamKind::Choice:
      // A text matching no entry returns without calling Set, leaving the value as it was.
      for (std::size_t i = 0; i < Texts.size(); ++i)
        if (Value == Texts[i]) {
          Set(T, int(i));
          return;
        }
      return;
    case TTEParamKind::Custom:
      FromText(T, Value);
      return;
  }
}

std::string TTEParameter::Text(const TTransitionEffect& T) const {
  switch (Kind) {
    case TTEParamKind::Number:
      return std::to_string(Get(T));
    case TTEParamKind::Flag:
      return TTransitionEffect::BoolToText(Get(T) != 0);
    case TTEParamKind::Choice: {
      const int v = Get(T);
      // A stored index outside Texts gives an empty text.
      return v >= 0 && std::size_t(v) < Texts.size() ? Texts[std::size_t(v)] : std::string();
    }
    case TTEParamKind::Custom:
      return ToText(T);
  }
  return {};
}

void TTEParameterTable::SetDefaults(TTransitionEffect& T) const {
  for (const TTEParameter& p : Items)
    if (p.Init) p.Init(T, p.Default);
}

void TTEParameterTable::Assign(TTransitionEffect& Dest, const TTransitionEffect& Source) const {
  if (Parent) Parent->Assign(Dest, Source);
  // The parent's settings are copied even when Source is not of this class; this table's only when
  // it is.
  if (!IsKind(Source)) return;
  for (const TTEParameter& p : Items) {
    if (!p.Copied) continue;
    if (p.Copy)
      p.Copy(Dest, Source);
    else
      p.Set(Dest, p.Get(Source));
  }
}

void TTEParameterTable::Load(TTransitionEffect& T, const TValueList& Strings,
                             const std::string& Prefix) const {
  if (Parent) Parent->Load(T, Strings, Prefix);
  for (const TTEParameter& p : Items) {
    if (!p.Key) continue;
    const std::string v = Strings.GetValue(Prefix + p.Key);
    // An empty value leaves the setting as it was.
    if (!v.empty()) p.Read(T, v);
  }
}

void TTEParameterTable::Save(const TTransitionEffect& T, TValueList& Strings, bool OmitDefaults,
                             const std::string& Prefix) const {
  if (Parent) Parent->Save(T, Strings, OmitDefaults, Prefix);
  for (const TTEParameter& p : Items) {
    if (!p.Key || (p.Written && !p.Written(T))) continue;
    // Written when defaults are kept, when marked AlwaysWritten, or when IsDefault reports a
    // change.
    if (!OmitDefaults || p.AlwaysWritten || !p.IsDefault(T)) Strings.SetValue(Prefix + p.Key, p.Text(T));
  }
}

}  // namespace lumetra
