// The value encodings of the project format: readers with defaults and range checks, and writers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/xml/SimploXML.h"
#include "platform/pixels/Rounding.h"

namespace lumetra {

// Text conversions, never following the locale.
std::optional<std::int64_t> ParseXmlInt(std::string_view text);  // decimal, "$hex" or "0xhex"; blanks trimmed
std::optional<double> ParseXmlFloat(std::string_view text);      // "." or "," as separator; finite only
std::optional<bool> ParseXmlBool(std::string_view text);  // any number (0 false) or True/False in any case
std::string XmlIntText(std::int64_t value);
std::string XmlBoolText(bool value);    // "-1" / "0"
std::string XmlFloatText(float value);  // shortest text that reads back as the same single, "." separator

// Readers: the first child named name; its default when missing or unreadable.
TElementDocXML* GetXmlElement(const TElementDocXML* parent, std::string_view name);
std::string ReadXmlString(const TElementDocXML* parent, std::string_view name, const std::string& def);
bool ReadXmlBool(const TElementDocXML* parent, std::string_view name, bool def);
std::int64_t ReadXmlInt64(const TElementDocXML* parent, std::string_view name, std::int64_t def);
float ReadXmlFloat(const TElementDocXML* parent, std::string_view name, float def);

// Readers that store into a narrower field. A readable value outside the field's range raises
// ERangeError, which fails the whole load; the byte fields take the low 8 bits unchecked.
std::int32_t ReadXmlInt32(const TElementDocXML* parent, std::string_view name, std::int32_t def);
std::uint16_t ReadXmlWord(const TElementDocXML* parent, std::string_view name, std::uint16_t def);
std::uint8_t ReadXmlByte(const TElementDocXML* parent, std::string_view name, std::uint8_t def);
std::uint32_t ReadXmlColor32(const TElementDocXML* parent, std::string_view name, std::uint32_t def);

// Writers: append a child holding the value's text.
TElementDocXML* WriteXmlString(TElementDocXML* parent, std::string name, std::string value);
TElementDocXML* WriteXmlInt(TElementDocXML* parent, std::string name, std::int64_t value);
TElementDocXML* WriteXmlBool(TElementDocXML* parent, std::string name, bool value);
TElementDocXML* WriteXmlFloat(TElementDocXML* parent, std::string name, float value);

// Every CR, LF or CR LF as CR LF: the form line breaks take inside project files.
std::string NormalizeLineBreaks(std::string_view text);

}  // namespace lumetra
